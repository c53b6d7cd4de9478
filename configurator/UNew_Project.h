#pragma once
// Creating a configuration: the checks of the Create New Configuration dialog
// and the folders it makes.
#include <string>

enum class New_Project_Result {
    Created,
    Empty_Name,     // message 32
    Already_Exists, // message 31
    Not_Valid,      // message 30: refused by the file system or not one plain folder name
};

// Creates the configuration name (used exactly as typed, not trimmed) below
// App.Projects_Dir, checking in this order: an empty name; a name that is not
// one folder directly below Projects_Dir ("." or "..", or containing "/" or a
// NUL character); an existing folder of that name; the file system refusing
// the folder. On success the sub-folder "bin" is created too (its failure is
// ignored), the configuration becomes the open one and Set_Files runs. On any
// failure nothing is created and the application state is unchanged.
New_Project_Result Create_Configuration(const std::string &name);

// The text-table index of the message for a failed result; -1 for Created.
int Message_Index(New_Project_Result result);
