#pragma once
// The updater's command line: seven positional parameters that choose the
// port, what is written and read back, and the two files.
#include <string>
#include <vector>

struct Update_Params {
    int Param_Count = 0;         // parameters given (the program name not counted)
    std::string Param_Port;      // device name, handed unchanged to the link
    bool Opt_FW = false;         // write firmware
    bool Opt_FR = false;         // read firmware back and compare (only with Opt_FW)
    bool Opt_PW = false;         // write project image
    bool Opt_PR = false;         // read project image back and compare (only with Opt_PW)
    std::string Firmware_File;   // image for Prog_Firmware
    std::string Project_File;    // image for Prog_Project
    bool Exit_When_Done = false; // eighth parameter "--exit": end by itself after the sequence
};

// The eighth parameter that makes the updater end by itself, for unattended use.
inline constexpr const char *Exit_Option = "--exit";

// Exit status of an unattended run (--exit).
inline constexpr int Exit_All_Ok = 0;     // every phase asked for ended at "OK"
inline constexpr int Exit_Not_All_Ok = 1; // any of them ended otherwise
inline constexpr int Exit_Refused = 2;    // the command line asked for nothing to do

enum class Update_Mode {
    Service,   // no parameters: the service panel
    Automatic, // firmware or project write asked for: the automatic sequence
    Refused,   // parameters that ask for neither: message, then the program ends
};

// args are the parameters without the program name. A missing parameter reads
// as empty; an eighth parameter "--exit" sets Exit_When_Done, any other
// eighth and every further parameter is ignored. Options are compared
// after upper-casing ASCII letters only; any other word means off. Opt_FR is
// cleared when Opt_FW is off, Opt_PR when Opt_PW is off.
Update_Params Parse_Update_Command_Line(const std::vector<std::string> &args);

Update_Mode Mode_Of(const Update_Params &params);
