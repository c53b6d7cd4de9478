/*
 * Checks how the updater's command line becomes flags, file names and a mode: the first argument
 * is the port, the next four are option words that only count in their own place, and the sixth
 * and seventh are the firmware and project files. The cases expect FR to be cleared without FW and
 * PR without PW. They expect Service mode with no arguments at all, Automatic whenever a write
 * option remains, and Refused otherwise, even for one empty argument.
 */
#include "UpdateCommandLine.h"

#include <gtest/gtest.h>

namespace
{

// One row: the label printed when an expectation fails, the arguments, the four expected flags in
// FW, FR, PW, PR order and the expected mode.
struct Line_Case {
    const char *what;
    std::vector<std::string> args;
    bool fw, fr, pw, pr;
    Update_Mode mode;
};

TEST(UpdateCommandLine, OptionsClearingRulesAndModes)
{
    // A raw string keeps both leading backslashes, so the port reaches the parser exactly as
    // written.
    const std::string port = R"(\\.\COM3)";
    const Line_Case cases[] = {
        {"no parameters", {}, false, false, false, false, Update_Mode::Service},
        {"all four",
         {port, "FW", "FR", "PW", "PR", "a", "b"},
         true,
         true,
         true,
         true,
         Update_Mode::Automatic},
        {"lower and mixed case",
         {port, "fw", "Fr", "pW", "pr"},
         true,
         true,
         true,
         true,
         Update_Mode::Automatic},
        {"FR without FW, PR without PW",
         {port, "NO", "FR", "NO", "PR"},
         false,
         false,
         false,
         false,
         Update_Mode::Refused},
        {"all NO",
         {port, "NO", "NO", "NO", "NO", "a", "b"},
         false,
         false,
         false,
         false,
         Update_Mode::Refused},
        {"only the port", {port}, false, false, false, false, Update_Mode::Refused},
        {"project only", {port, "NO", "NO", "PW", "PR"}, false, false, true, true, Update_Mode::Automatic},
        {"firmware without read-back",
         {port, "FW", "NO", "PW", "NO"},
         true,
         false,
         true,
         false,
         Update_Mode::Automatic},
        // Only ASCII letters are upper-cased; anything else is another word.
        {"not an option",
         {port, "FW ", "F R", "PWX", "ÞR"},
         false,
         false,
         false,
         false,
         Update_Mode::Refused},
        {"options in the wrong places",
         {port, "PW", "PR", "FW", "FR"},
         false,
         false,
         false,
         false,
         Update_Mode::Refused},
        {"an empty parameter still counts", {""}, false, false, false, false, Update_Mode::Refused},
    };
    // Each row is parsed on its own, so rows share no state and their order does not matter.
    for (const Line_Case &c : cases) {
        Update_Params p = Parse_Update_Command_Line(c.args);
        EXPECT_EQ(p.Opt_FW, c.fw) << c.what;
        EXPECT_EQ(p.Opt_FR, c.fr) << c.what;
        EXPECT_EQ(p.Opt_PW, c.pw) << c.what;
        EXPECT_EQ(p.Opt_PR, c.pr) << c.what;
        EXPECT_EQ(Mode_Of(p), c.mode) << c.what;
        // The count covers every argument given, extras after the seventh included, so "all four"
        // counts 7 and the empty-parameter case counts 1.
        EXPECT_EQ(p.Param_Count, static_cast<int>(c.args.size())) << c.what;
    }
}

TEST(UpdateCommandLine, PositionsMissingParametersAndExtras)
{
    // The arguments past the seventh only raise Param_Count to 9; they set no field.
    Update_Params p =
        Parse_Update_Command_Line({R"(\\.\COM3)", "FW", "FR", "PW", "NO", "/tool/MASTER/sim40915.sim",
                                   "/tool/PROJECTS/Line 1/bin/bank.bin", "extra", "more"});
    EXPECT_EQ(p.Param_Port, R"(\\.\COM3)"); // unchanged, backslashes and all
    EXPECT_EQ(p.Firmware_File, "/tool/MASTER/sim40915.sim");
    EXPECT_EQ(p.Project_File, "/tool/PROJECTS/Line 1/bin/bank.bin");
    EXPECT_EQ(p.Param_Count, 9);

    // With only two arguments the file positions are absent and read as empty strings, yet FW is
    // still set, so a flag does not depend on its file being named.
    Update_Params short_line = Parse_Update_Command_Line({"COM7", "FW"});
    EXPECT_EQ(short_line.Param_Port, "COM7");
    EXPECT_TRUE(short_line.Opt_FW);
    EXPECT_EQ(short_line.Firmware_File, "");
    EXPECT_EQ(short_line.Project_File, "");
}

} // namespace
