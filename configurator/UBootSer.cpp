#include "UBootSer.h"

namespace
{

std::string Firmware_Path(const std::string &master_dir)
{
    return master_dir + "/" + Serial_Firmware_File_Name;
}

std::string Image_Path(const std::string &active_conf_dir)
{
    return active_conf_dir + "/bin/bank.bin";
}

} // namespace

std::vector<std::string> Com_Port_Names(const std::vector<std::string> &port_numbers)
{
    std::vector<std::string> names;
    names.reserve(port_numbers.size());
    for (const std::string &n : port_numbers)
        names.push_back("COM" + n);
    return names;
}

std::string Serial_Updater_Program(const std::string &program_dir)
{
    return program_dir + "/" + Serial_Updater_File_Name;
}

std::string Build_Update_Command_Line(const std::string &com_name, const TBoot_Ser_Options &options,
                                      const std::string &master_dir, const std::string &active_conf_dir)
{
    auto code = [](bool checked, const char *on) { return std::string(checked ? on : "NO") + " "; };
    return "\\\\.\\" + com_name + " " + code(options.Firmware, "FW") + code(options.Read_Firm, "FR") +
           code(options.Conf, "PW") + code(options.Read_Conf, "PR") + "\"" + Firmware_Path(master_dir) + "\" \"" +
           Image_Path(active_conf_dir) + "\"";
}

std::optional<std::string> Path_Unfit_For_Command_Line(const std::string &master_dir,
                                                       const std::string &active_conf_dir)
{
    for (const std::string &path : {Firmware_Path(master_dir), Image_Path(active_conf_dir)})
        if (path.find('"') != std::string::npos)
            return path;
    return std::nullopt;
}
