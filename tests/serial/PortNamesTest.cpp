#include "PortNames.h"

#include "SerialFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// "@" in an expected path stands for the temp program folder.
struct Name_Case {
    const char *name;
    const char *expected;
};

const Name_Case Name_Cases[] = {
    // A link beside the program wins, for every spelling of the name.
    {"\\\\.\\COM7", "@/dosdevices/com7"},
    {"COM7", "@/dosdevices/com7"},
    {"com7", "@/dosdevices/com7"},
    {"\\\\.\\cOm7", "@/dosdevices/com7"},
    // A dangling link is still the port's device: no silent fall-back.
    {"COM9", "@/dosdevices/com9"},
    // Links reach beyond the fixed ranges.
    {"COM200", "@/dosdevices/com200"},
    // Only lower-case link names count.
    {"COM8", "/dev/ttyS7"},
    // The fixed ranges and their edges.
    {"COM1", "/dev/ttyS0"},
    {"\\\\.\\COM32", "/dev/ttyS31"},
    {"COM33", "/dev/ttyUSB0"},
    {"\\\\.\\COM64", "/dev/ttyUSB31"},
    {"com65", "/dev/ttyACM0"},
    {"COM96", "/dev/ttyACM31"},
    // COM numbers without a device.
    {"COM97", ""},
    {"\\\\.\\COM256", ""},
    {"COM0", ""},
    {"COM07", ""},
    {"COM12345678901", ""},
    // Anything else stands as it is.
    {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    {"COM", "COM"},
    {"\\\\.\\COM", "\\\\.\\COM"},
    {"COMx", "COMx"},
    {"COM7 ", "COM7 "},
    {" COM7", " COM7"},
    {"\\\\.\\ttyUSB0", "\\\\.\\ttyUSB0"},
    {"", ""},
};

TEST(PortNames, ResolvesComNamesThroughLinksThenFixedRanges)
{
    TempDir dir;
    Link_Com(dir.path(), 7, "/dev/null");
    Link_Com(dir.path(), 9, dir.file("missing-device"));
    Link_Com(dir.path(), 200, "/dev/null");
    std::filesystem::create_symlink("/dev/null", dir.file("dosdevices/COM8"));

    for (const Name_Case &c : Name_Cases) {
        std::string expected = c.expected;
        if (!expected.empty() && expected[0] == '@')
            expected = dir.path() + expected.substr(1);
        EXPECT_EQ(Resolve_Port_Name(c.name, dir.path()), expected) << "name: " << c.name;
    }
}

TEST(PortNames, WithoutProgramFolderOrLinkFallsBackToFixedRanges)
{
    TempDir dir; // no dosdevices folder at all
    EXPECT_EQ(Resolve_Port_Name("\\\\.\\COM7", dir.path()), "/dev/ttyS6");
    EXPECT_EQ(Resolve_Port_Name("COM7", ""), "/dev/ttyS6");
}

TEST(PortNames, ComPortNumber)
{
    EXPECT_EQ(Com_Port_Number("\\\\.\\com12"), 12);
    EXPECT_EQ(Com_Port_Number("COM256"), 256);
    EXPECT_EQ(Com_Port_Number("COM0"), std::nullopt);
    EXPECT_EQ(Com_Port_Number("COM012"), std::nullopt);
    EXPECT_EQ(Com_Port_Number("COM1x"), std::nullopt);
    EXPECT_EQ(Com_Port_Number("\\\\COM1"), std::nullopt);
    EXPECT_EQ(Com_Port_Number("/dev/ttyS0"), std::nullopt);
}

TEST(PortNames, RunningProgramDirIsTheExecutablesFolder)
{
    EXPECT_EQ(std::filesystem::canonical(Running_Program_Dir()), std::filesystem::canonical(BIN_DIR));
}

} // namespace
