#pragma once
// Opening a configuration: the list of configurations, the preselection of
// the Open Configuration dialog and the state change of its OK.
#include <string>
#include <vector>

// Names of the configurations below projects_dir: entries that are folders
// (or links to folders) and not hidden (not starting with "."), sorted by
// name (byte order), since the listing order of the file system is arbitrary.
// Files are not listed; a folder that cannot be listed gives an empty list.
std::vector<std::string> Load_Existing_Configuration(const std::string &projects_dir);

// Index in SL of the first entry equal to name without regard to letter case
// (full Unicode case folding of UTF-8 texts; a name that is not UTF-8 only
// equals itself byte for byte), or -1.
int Search_Open_Conf(const std::vector<std::string> &SL, const std::string &name);

// The open configuration's folder name: the part of App.Active_Conf_Dir after
// App.Projects_Dir and "/"; "" when no configuration is open.
std::string Open_Conf_Folder_Name();

// The entry to select when the dialog is shown: the open configuration when
// listed, else the first entry; -1 for an empty list.
int Preselected_Index(const std::vector<std::string> &SL, const std::string &open_name);

// The OK of the Open Configuration dialog with the chosen name: opens
// Projects_Dir + "/" + Name_Conf (not checked for existence), or, for an empty
// name, leaves no configuration open. Sets Active_Conf_Name, Active_Conf_Dir,
// then runs Set_Files. Returns whether a configuration is open.
bool Open_Configuration(const std::string &Name_Conf);
