/*
 * Reads the positional parameters into Update_Params and chooses the mode. No parameters opens the
 * service panel, a firmware or project write starts the automatic sequence, and anything else is
 * refused.
 */
#include "UpdateCommandLine.h"

#include <string_view>

namespace
{

// Upper-cases ASCII letters only, so "fw" matches and no locale decides.
bool Option_Is(std::string_view word, std::string_view option)
{
    if (word.size() != option.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != option[i])
            return false;
    }
    return true;
}

} // namespace

Update_Params Parse_Update_Command_Line(const std::vector<std::string> &args)
{
    auto param = [&](std::size_t position) -> std::string {
        // Positions count from 1, so param(1) is args[0]; a position past the end gives an empty
        // string, which matches no option and names no file.
        return position <= args.size() ? args[position - 1] : std::string();
    };
    Update_Params p;
    p.Param_Count = static_cast<int>(args.size());
    p.Param_Port = param(1);
    p.Opt_FW = Option_Is(param(2), "FW");
    p.Opt_FR = Option_Is(param(3), "FR");
    p.Opt_PW = Option_Is(param(4), "PW");
    p.Opt_PR = Option_Is(param(5), "PR");
    p.Firmware_File = param(6);
    p.Project_File = param(7);
    // Compared exactly, unlike the options, so "--EXIT" does not set it.
    p.Exit_When_Done = param(8) == Exit_Option;
    if (!p.Opt_FW)
        p.Opt_FR = false;
    if (!p.Opt_PW)
        p.Opt_PR = false;
    return p;
}

Update_Mode Mode_Of(const Update_Params &params)
{
    if (params.Param_Count == 0)
        return Update_Mode::Service;
    if (params.Opt_FW || params.Opt_PW)
        return Update_Mode::Automatic;
    return Update_Mode::Refused;
}
