#pragma once
// What the serial update dialog hands to the updater: the port names it
// offers and the command line it builds. Plain functions without state.
#include <optional>
#include <string>
#include <vector>

// The four option boxes of the dialog.
struct TBoot_Ser_Options {
    bool Firmware = true;
    bool Read_Firm = true;
    bool Conf = true;
    bool Read_Conf = true;
};

// The firmware file of the serial route, in Master_Dir.
inline constexpr const char *Serial_Firmware_File_Name = "sim40915.sim";
// The updater program in Program_Dir.
inline constexpr const char *Serial_Updater_File_Name = "Ser_40915_Update";

// "COM" + number for each entry of a port list from EnumPorts, in its order.
std::vector<std::string> Com_Port_Names(const std::vector<std::string> &port_numbers);

// Program_Dir + "/Ser_40915_Update".
std::string Serial_Updater_Program(const std::string &program_dir);

// The updater's command line:
//   \\.\<com_name> <FW|NO> <FR|NO> <PW|NO> <PR|NO> "<master_dir>/sim40915.sim" "<conf_dir>/bin/bank.bin"
// Each path is quoted so that blanks stay inside one parameter.
std::string Build_Update_Command_Line(const std::string &com_name, const TBoot_Ser_Options &options,
                                      const std::string &master_dir, const std::string &active_conf_dir);

// The command line's split cannot carry a double quote inside a parameter:
// a path holding one would be cut apart and shift the parameters after it.
// Returns the first of the two file paths that holds one, or nothing.
std::optional<std::string> Path_Unfit_For_Command_Line(const std::string &master_dir,
                                                       const std::string &active_conf_dir);

// What is behind a port of the list ("COM3"), in the words of the text table:
// the device it resolves to beside program_dir and what the system knows of
// it; a second line says why it cannot be opened, when it cannot.
std::string Port_Info_Text(const std::string &com_name, const std::string &program_dir);

// Why the port list is empty, as the second line under message 73.
std::string No_Port_Reason();
