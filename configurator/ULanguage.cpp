/*
 * Holds the one application state object and the window-free part of start-up. It derives the
 * program's folders and creates them, reads and writes the settings file as XML, restores the last
 * configuration by folder name, and derives the ParGen path. Start_Up orders the steps by what
 * each one needs. Folders come before the configuration lookup. Settings come before the language
 * and the update-check flag. The configuration comes before Set_Files.
 */
#include "ULanguage.h"

#include "PortNames.h"
#include "XmlFile.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

TApp_State App;

void Reset_App_State()
{
    // Assigns a value-initialised state, so the header's member initialisers supply the start
    // values again.
    App = TApp_State{};
}

namespace
{

bool Is_Directory(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Without_Trailing_Slash(std::string path)
{
    // Removes every trailing "/", so "/opt/app//" becomes "/opt/app" and "/" alone becomes "".
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

void Make_Folder(const std::string &path)
{
    // Creates one level only. The mode is reduced by the process umask, and a file already holding
    // the name makes mkdir fail.
    if (!Is_Directory(path))
        ::mkdir(path.c_str(), 0777); // failure ignored on purpose
}

// The first direct child that is an element of exactly this name; processing
// instructions carry names too and must not match.
pugi::xml_node First_Element(const pugi::xml_node &parent, const char *name)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::string_view(n.name()) == name)
            return n;
    return {};
}

// A missing group, a missing element, or an empty optional from Single_Text each give def.
std::string Read_Value(const pugi::xml_node &root, const char *group, const char *name, const char *def)
{
    pugi::xml_node g = First_Element(root, group);
    if (!g)
        return def;
    return Single_Text(First_Element(g, name)).value_or(def);
}

void Set_Setting_Defaults()
{
    App.Active_Conf_Name = "";
    App.Active_Conf_Dir = "";
    App.Last_IP_Address = Default_IP_Address;
    App.Language_Name = Default_Language;
    App.Internet_Enabled = false;
    App.Update_Check_Enabled = false;
}

} // namespace

std::string Executable_Dir()
{
    std::string dir = Running_Program_Dir();
    if (!dir.empty())
        return dir;
    // Reached when Running_Program_Dir returns "": the working folder is used, or "." when getcwd
    // fails.
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd))
        return Without_Trailing_Slash(cwd);
    return ".";
}

void Build_Folders()
{
    App.Master_Dir = App.Program_Dir + "/MASTER";
    App.Projects_Dir = App.Program_Dir + "/PROJECTS";
    App.Language_Dir = App.Program_Dir + "/LANGUAGE";
    Make_Folder(App.Master_Dir);
    Make_Folder(App.Projects_Dir);
    Make_Folder(App.Language_Dir);
}

void Read_Setting()
{
    const std::string path = App.Program_Dir + "/" + Settings_File_Name;
    pugi::xml_document doc;
    try {
        Load_Xml_File(path, doc);
    } catch (const File_Error &) {
        // A missing, unreadable or malformed file (or no file at all in its
        // place) leaves every value at its default.
        Set_Setting_Defaults();
        return;
    }
    // The first node is the root whatever it is: a declaration or a comment
    // in front of Conf_Settings leaves every value at its default.
    pugi::xml_node root = doc.first_child();
    App.Active_Conf_Name = Read_Value(root, "lastproj", "projectname", "");
    App.Last_IP_Address = Read_Value(root, "lastipadd", "ipaddress", Default_IP_Address);
    App.Language_Name = Read_Value(root, "lastlang", "language", Default_Language);
    // Only the exact text "1" turns a flag on; "true", "0" or a missing element leave it off.
    App.Internet_Enabled = Read_Value(root, "lastinternet", "enable_internet", "") == "1";
    App.Update_Check_Enabled = Read_Value(root, "lastinternet", "enable_update", "") == "1";
}

bool Version_Timer_Wanted()
{
    return App.Internet_Enabled && App.Update_Check_Enabled;
}

bool Is_Plain_Name(const std::string &name)
{
    // NUL is rejected because std::string can hold it, while the path handed to the system through
    // c_str would end there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool Restore_Configuration()
{
    std::string dir = App.Projects_Dir + "/" + App.Active_Conf_Name;
    if (Is_Plain_Name(App.Active_Conf_Name) && Is_Directory(dir))
        App.Active_Conf_Dir = dir;
    else
        App.Active_Conf_Dir = "";
    return !App.Active_Conf_Dir.empty();
}

void Set_Files()
{
    // With no configuration open, this gives "/ParGen.xml".
    App.ParGen_File = App.Active_Conf_Dir + "/" + ParGen_File_Name;
}

void Save_Setting()
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Conf_Settings");
    // Reuses a group element when one exists, so both lastinternet values share one group:
    // <lastinternet><enable_internet>1</enable_internet><enable_update>0</enable_update></lastinternet>.
    auto add = [&root](const char *group, const char *name, const std::string &value) {
        pugi::xml_node g = First_Element(root, group);
        if (!g)
            g = root.append_child(group);
        // An explicit text child, also when empty, writes <name></name>.
        g.append_child(name).append_child(pugi::node_pcdata).set_value(value.c_str());
    };
    add("lastproj", "projectname", App.Active_Conf_Name);
    add("lastipadd", "ipaddress", App.Last_IP_Address);
    add("lastlang", "language", App.Language_Name);
    add("lastinternet", "enable_internet", App.Internet_Enabled ? "1" : "0");
    add("lastinternet", "enable_update", App.Update_Check_Enabled ? "1" : "0");
    Save_Xml_File(doc, App.Program_Dir + "/" + Settings_File_Name);
}

TStart_Result Start_Up(const std::string &program_dir)
{
    TStart_Result result;
    // The table is emptied first, so Lang_Text returns "" for every index until Load_Language
    // refills it.
    App.Lang_Strings.clear();
    App.Lang_Count = 0;
    App.Program_Dir = Without_Trailing_Slash(program_dir);
    Build_Folders();
    App.Active_Conf_Name = "";
    Read_Setting();
    result.Timer_Update_Enabled = Version_Timer_Wanted();
    App.App_Title = Default_App_Title;
    App.App_SW_Code = Default_App_SW_Code;
    App.App_SW_Desc = Default_App_SW_Desc;
    Load_Language();
    result.Conf_Open = Restore_Configuration();
    // The Ethernet update choices are not read from the settings and start over on each run.
    App.Eth_Update_Option = 0;
    App.Eth_Update_Read_Back = true;
    Set_Files();
    return result;
}
