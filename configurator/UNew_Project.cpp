/*
 * Checks a new configuration name, makes its folder and a bin sub-folder below App.Projects_Dir,
 * and makes it the open configuration; Message_Index maps each failure to the text-table entry to
 * show.
 */
#include "UNew_Project.h"

#include "ULanguage.h"

#include <sys/stat.h>

namespace
{

bool Is_Directory(const std::string &path)
{
    struct stat st {
    };
    // A failing stat counts as not a folder, so only an existing folder gives Already_Exists; a
    // file of that name reaches mkdir, which refuses it, giving Not_Valid.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

New_Project_Result Create_Configuration(const std::string &name)
{
    if (name.empty())
        return New_Project_Result::Empty_Name;
    if (!Is_Plain_Name(name))
        return New_Project_Result::Not_Valid;
    const std::string dir = App.Projects_Dir + "/" + name;
    if (Is_Directory(dir))
        return New_Project_Result::Already_Exists;
    if (::mkdir(dir.c_str(), 0777) != 0)
        return New_Project_Result::Not_Valid;
    ::mkdir((dir + "/bin").c_str(), 0777); // a missing bin is created when images are written
    // Application state changes only after the configuration folder exists.
    App.Active_Conf_Name = name;
    App.Active_Conf_Dir = dir;
    Set_Files();
    return New_Project_Result::Created;
}

int Message_Index(New_Project_Result result)
{
    switch (result) {
    case New_Project_Result::Created:
        return -1;
    case New_Project_Result::Empty_Name:
        return 32;
    case New_Project_Result::Already_Exists:
        return 31;
    case New_Project_Result::Not_Valid:
        return 30;
    }
    // Reached only by a value outside the enumerators, which gets the generic message.
    return 30;
}
