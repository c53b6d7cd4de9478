/*
 * Tests Split_IP_Address against a table of texts, and EnumPorts against dosdevices links that
 * point to live pseudo-terminals or to missing files. The second EnumPorts case keeps a TComm
 * holding COM7 open at 57600 baud. It then checks that listing the ports left the slave's terminal
 * settings as they were, sent nothing and still let the holder write.
 */
#include "UComon.h"

#include "CommInt.h"
#include "SerialFixtures.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <cstring>

namespace
{

// "#" marks a part the split must not have reached.
struct Split_Case {
    const char *text;
    bool result;
    // The four parts expected after the call; "#" means the split never wrote that part.
    const char *parts[4];
};

// The split may fill parts even when it returns false; for example, "1.2.3.4.5" leaves "4.5" in
// the fourth part.
const Split_Case Split_Cases[] = {
    {"192.168.2.205", true, {"192", "168", "2", "205"}},
    {" 10 . 0 . 0 . 1 ", true, {"10", "0", "0", "1"}},
    {"\t10.0.0.1\r\n", true, {"10", "0", "0", "1"}},
    {"010.001.0.255", true, {"010", "001", "0", "255"}},
    {"0.0.0.0", true, {"0", "0", "0", "0"}},
    {"$FF.0x10.1.1", true, {"$FF", "0x10", "1", "1"}}, // the integer rule reads hexadecimal
    {"1.2.3", false, {"1", "2", "#", "#"}},
    {"1.2.3.4.5", false, {"1", "2", "3", "4.5"}},
    {"1.2.3.", false, {"1", "2", "3", ""}},
    {"256.1.1.1", false, {"256", "1", "1", "1"}},
    {"1.-1.1.1", false, {"1", "-1", "1", "1"}},
    {"1..2.3", false, {"1", "", "2", "3"}},
    {"a.b.c.d", false, {"a", "b", "c", "d"}},
    {"1.2.3.4x", false, {"1", "2", "3", "4x"}},
    {"", false, {"#", "#", "#", "#"}},
    {"   ", false, {"#", "#", "#", "#"}},
    {"1921682205", false, {"#", "#", "#", "#"}},
    {"192.1682205", false, {"192", "#", "#", "#"}},
};

TEST(SplitIpAddress, CasesTable)
{
    for (const Split_Case &c : Split_Cases) {
        // Preset to "#" so that a part the split never wrote still compares equal to "#".
        std::string p[4] = {"#", "#", "#", "#"};
        EXPECT_EQ(Split_IP_Address(c.text, p[0], p[1], p[2], p[3]), c.result) << "text: " << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p[i], c.parts[i]) << "text: " << c.text << ", part " << i + 1;
    }
}

bool Listed(const std::vector<std::string> &ports, const std::string &n)
{
    return std::find(ports.begin(), ports.end(), n) != ports.end();
}

TEST(EnumPorts, ListsLinkedPortsAscendingAndSkipsMissingOnes)
{
    TempDir dir;
    Pty_Pair pty7, pty200;
    Link_Com(dir.path(), 200, pty200.slave_path());
    Link_Com(dir.path(), 7, pty7.slave_path());
    Link_Com(dir.path(), 9, dir.file("missing-device"));
    Link_Com(dir.path(), 100, dir.file("missing-device"));

    // Links 9 and 100 point to a missing file and must be left out; 7 and 200 point to open pty
    // slaves.
    std::vector<std::string> ports = EnumPorts(dir.path());
    EXPECT_TRUE(Listed(ports, "7"));
    EXPECT_TRUE(Listed(ports, "200"));
    EXPECT_FALSE(Listed(ports, "9"));
    EXPECT_FALSE(Listed(ports, "100"));
    EXPECT_FALSE(Listed(ports, "0"));
    EXPECT_FALSE(Listed(ports, "257"));
    // Parsed to int so that the order is checked as numbers; compared as strings, "200" would sort
    // before "7".
    std::vector<int> numbers;
    for (const std::string &p : ports)
        numbers.push_back(std::stoi(p));
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    // On a sorted list, no equal neighbours means no port is listed twice.
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
}

TEST(EnumPorts, PortHeldByAnotherUserIsListedAndLeftAsItIs)
{
    TempDir dir;
    Pty_Pair pty;
    Link_Com(dir.path(), 7, pty.slave_path());
    TComm holder;
    holder.Set_Program_Dir(dir.path());
    holder.Set_DeviceName("COM7");
    holder.Set_BaudRate(TBaudrate::br57600);
    holder.Open();
    // The slave's settings are taken before EnumPorts runs and compared field by field afterwards.
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);

    EXPECT_TRUE(Listed(EnumPorts(dir.path()), "7"));

    termios after;
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    // c_cc is an array, so it is compared byte by byte.
    EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
    EXPECT_EQ(cfgetospeed(&after), B57600);
    // Nothing was sent, and the holder still owns a working port.
    EXPECT_EQ(pty.Read_Master(1, 200), "");
    // One byte from the holder must still reach the master after the enumeration.
    ASSERT_EQ(holder.Write("x", 1), 1);
    EXPECT_EQ(pty.Read_Master(1), "x");
}

} // namespace
