#pragma once
// The configurator's process-wide state, its settings file Velunor.xml, the
// window-free part of start-up, and the text table with its language files.
// Everything here runs on the user-interface thread; nothing is locked.
#include <cstdint>
#include <string>
#include <vector>

// Fixed texts and defaults of the application state.
inline constexpr const char *Default_App_Title = "Brevant - Velunor RT40915 - M-Bus Slave / Serial ";
inline constexpr const char *Default_App_SW_Code = "RT40915";
inline constexpr const char *Default_App_SW_Desc = "M-Bus Slave / Serial - Converter";
inline constexpr const char *Default_IP_Address = "192.168.2.205";
inline constexpr const char *Default_Language = "English";
inline constexpr const char *Settings_File_Name = "Velunor.xml";
inline constexpr const char *ParGen_File_Name = "ParGen.xml";
inline constexpr const char *Lng_Extension = ".lng";
// Number of entries of the text table once the defaults are loaded.
inline constexpr int Lang_Table_Size = 300;

// The application state. Folders carry no trailing "/". A configuration is
// open exactly when Active_Conf_Dir is not empty; Active_Conf_Name may then
// still hold the remembered name of a configuration whose folder is gone.
struct TApp_State {
    std::string Program_Dir;
    std::string Master_Dir;
    std::string Projects_Dir;
    std::string Language_Dir;

    std::string Active_Conf_Name;
    std::string Active_Conf_Dir;
    // Active_Conf_Dir + "/ParGen.xml", recomputed by Set_Files.
    std::string ParGen_File = std::string("/") + ParGen_File_Name;

    // Persisted in Velunor.xml.
    std::string Last_IP_Address = Default_IP_Address;
    std::string Language_Name = Default_Language;
    bool Internet_Enabled = false;
    bool Update_Check_Enabled = false;

    std::string App_Title = Default_App_Title;
    std::string App_SW_Code = Default_App_SW_Code;
    std::string App_SW_Desc = Default_App_SW_Desc;

    // Choices of the Ethernet update dialog, kept for the run only.
    int Eth_Update_Option = 0;
    bool Eth_Update_Read_Back = true;

    // The text table, UTF-8, addressed by index 0 .. Lang_Count - 1.
    std::vector<std::string> Lang_Strings;
    int Lang_Count = 0;
};

extern TApp_State App;

// Puts every variable of App back to its start value (for tests).
void Reset_App_State();

// ---- Start-up and settings ------------------------------------------------

// What start-up leaves for the main window to show.
struct TStart_Result {
    // Timer_Update runs exactly when this is true (internet and update check on).
    bool Timer_Update_Enabled = false;
    // A configuration was restored: show text 11 and Active_Conf_Name;
    // otherwise show texts 9 and 10.
    bool Conf_Open = false;
};

// The window-free steps of the main window's initialisation, in order: empties
// the text table, sets Program_Dir (trailing "/" removed) and the three folders
// (creating them), reads Velunor.xml, sets the fixed texts, loads the language,
// restores the last configuration, resets the Ethernet choices and calls
// Set_Files. Never throws for bad or missing files.
TStart_Result Start_Up(const std::string &program_dir);

// Folder of the running executable (from /proc/self/exe), without trailing
// "/"; the current working folder when that link cannot be read.
std::string Executable_Dir();

// Master_Dir, Projects_Dir, Language_Dir := Program_Dir + "/MASTER",
// "/PROJECTS", "/LANGUAGE"; each is created (one level) when missing. A failure
// to create is ignored: later operations in the folder fail on their own.
void Build_Folders();

// Reads Program_Dir + "/Velunor.xml" into Active_Conf_Name, Last_IP_Address,
// Language_Name, Internet_Enabled and Update_Check_Enabled. Each value that
// cannot be read takes its default; a missing, unreadable or malformed file
// gives all defaults. Also sets Active_Conf_Dir := "" when the file is missing.
void Read_Setting();

// True when the periodic version check should run.
bool Version_Timer_Wanted();

// True for a name that, joined to a folder, names an entry directly in it:
// not empty, not "." or "..", no "/" and no NUL. Names taken from files or
// typed by the user pass this before they become part of a path.
bool Is_Plain_Name(const std::string &name);

// Sets Active_Conf_Dir to Projects_Dir + "/" + Active_Conf_Name when that
// names an existing folder (a plain name, no "/" and not "." or ".."),
// else to ""; Active_Conf_Name is kept either way. Returns whether one is open.
bool Restore_Configuration();

// ParGen_File := Active_Conf_Dir + "/ParGen.xml".
void Set_Files();

// Writes Program_Dir + "/Velunor.xml" from the state: no declaration, no
// whitespace between elements, UTF-8, through a temporary file so that a
// failure leaves the previous file intact. Throws File_Error (AtomicFile.h)
// naming the path and the reason.
void Save_Setting();

// ---- Text table -------------------------------------------------------------

// The English default of entry index (UTF-8); " " for spare entries and for
// indexes outside the table.
const char *Default_Lang_Text(int index);

// Entry index of Lang_Strings; "" when index lies outside the table, so a
// window never reads past its end.
const std::string &Lang_Text(int index);

// Empties Lang_Strings, appends the 300 defaults and sets Lang_Count := 300.
void Load_Default_Texts();

// Overlays the entries of one language file onto Lang_Strings. The file may
// start with a UTF-8 or UTF-16 (LE or BE) byte-order mark; without one it is
// Windows-1252. Invalid byte sequences become U+FFFD. Returns false, changing
// nothing, when the file is not a regular file, cannot be read or is larger
// than Max_Lng_File_Bytes.
bool Load_Lng_File(const std::string &path);
inline constexpr uint64_t Max_Lng_File_Bytes = 32ULL * 1024 * 1024;

// Load_Default_Texts, then Language_Dir + "/" + Language_Name + ".lng" when
// that file exists; otherwise Language_Name := "English" and English.lng when
// it exists.
void Load_Language();

// The language file of name: Language_Dir + "/" + name + ".lng".
std::string Lng_File_Path(const std::string &language_name);
