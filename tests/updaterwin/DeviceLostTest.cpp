// The automatic sequence over the real link when the device falls silent or
// its line is closed part-way: no phase the device did not finish shows "OK".
#include "CommBytePort.h"
#include "SerialLink.h"
#include "UiWait.h"
#include "Unit1Form.h"

#include "BootSimulator.h"
#include "MemoryMap.h"
#include "TempDir.h"
#include "TraceLines.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using bootsim::Fault;
using bootsim::Fault_Kind;

std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 11 + i / 253) & 0xFF);
    return s;
}

std::string Line(const char *fw, const char *proj)
{
    return std::string("INIT: OK | FIRMWARE: ") + fw + " | PROJECT: " + proj;
}

Fault Silent_From(uint64_t frame)
{
    return Fault{Fault_Kind::Drop, frame};
}

Fault Closed_At(uint64_t frame)
{
    return Fault{Fault_Kind::Hang_Up, frame, frame};
}

constexpr const char *Silent = "the device stopped answering (no block confirmed in time)";
constexpr const char *Closed = "the serial line was lost (device unplugged?)";

// Frames: 1 the protection read; 2 to 41 the firmware's 40 write blocks; with
// read-back 42 to 81 its 40 read blocks; then the project's one write block
// and its one read block.
struct Case {
    const char *name;
    std::vector<std::string> options;
    Fault fault;
    std::string last_line; // before "Sequence finished"
    bool project_written;  // the project's bytes are in the device
    // Said on standard error: "<what> on serial port <pty> failed at address
    // <where> blocks were confirmed: <cause>."
    const char *what, *where, *cause;
};

// clang-format off
const Case Cases[] = {
    {"SilentInFirmwareWrite", {"FW", "NO", "PW", "NO"}, Silent_From(11), Line("Error", "Waiting..."), false,
     "Firmware write", "0x004480 after 9 of 40", Silent},
    {"ClosedInFirmwareWrite", {"FW", "NO", "PW", "NO"}, Closed_At(11), Line("Error", "Waiting..."), false,
     "Firmware write", "0x004480 after 9 of 40", Closed},
    {"SilentInFirmwareWriteWithReadBack", {"FW", "FR", "PW", "PR"}, Silent_From(11), Line("Error", "Waiting..."), false,
     "Firmware write", "0x004480 after 9 of 40", Silent},
    {"ClosedInFirmwareWriteWithReadBack", {"FW", "FR", "PW", "PR"}, Closed_At(11), Line("Error", "Waiting..."), false,
     "Firmware write", "0x004480 after 9 of 40", Closed},
    {"SilentInFirmwareReadBack", {"FW", "FR", "PW", "PR"}, Silent_From(52), Line("Error", "Waiting..."), false,
     "Firmware read-back", "0x004500 after 10 of 40", Silent},
    {"ClosedInFirmwareReadBack", {"FW", "FR", "PW", "PR"}, Closed_At(52), Line("Error", "Waiting..."), false,
     "Firmware read-back", "0x004500 after 10 of 40", Closed},
    // A silent device still carries out the write it does not acknowledge.
    {"SilentInProjectWrite", {"FW", "NO", "PW", "NO"}, Silent_From(42), Line("OK", "Error"), true,
     "Project write", "0x024000 after 0 of 1", Silent},
    {"ClosedInProjectWrite", {"FW", "NO", "PW", "NO"}, Closed_At(42), Line("OK", "Error"), false,
     "Project write", "0x024000 after 0 of 1", Closed},
    {"SilentInProjectWriteWithReadBack", {"FW", "NO", "PW", "PR"}, Silent_From(42), Line("OK", "Error"), true,
     "Project write", "0x024000 after 0 of 1", Silent},
    {"ClosedInProjectWriteWithReadBack", {"FW", "NO", "PW", "PR"}, Closed_At(42), Line("OK", "Error"), false,
     "Project write", "0x024000 after 0 of 1", Closed},
    {"ClosedInProjectReadBack", {"FW", "NO", "PW", "PR"}, Closed_At(43), Line("OK", "Error"), true,
     "Project read-back", "0x024000 after 0 of 1", Closed},
};
// clang-format on

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class DeviceLost : public ::testing::TestWithParam<Case>
{
};

TEST_P(DeviceLost, PhaseEndsInErrorAndSaysWhy)
{
    const Case &c = GetParam();
    TempDir dir;
    const std::string fw = Pattern(5000), bank("\x05\x01\x03\x01\x00", 5);
    Write_All(dir.file("fw.sim"), fw);
    Write_All(dir.file("bank.bin"), bank);
    bootsim::Sim_Options o;
    o.faults.push_back(c.fault);
    bootsim::Boot_Simulator sim(o);
    const std::string pty = sim.Start_Pty();

    Update_Form_Seams seams;
    seams.make_link = [](const std::string &port) { return Make_Serial_Link(port, Make_Comm_Port(port)); };
    // Short, so the silent cases end soon; still far above a block's time.
    seams.stall_bound = 5s;
    std::vector<std::string> trace, said;
    seams.trace = [&](const std::string &l) {
        if (!Is_Took_Line(l))
            trace.push_back(l);
    };
    seams.diagnostic = [&](const std::string &t) { said.push_back(t); };
    std::vector<std::string> args{pty};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.file("fw.sim"));
    args.push_back(dir.file("bank.bin"));
    TFUpdate f(QString::fromStdString(dir.path()), args, seams);
    f.show();
    ASSERT_TRUE(Wait_Until([&] { return !trace.empty() && trace.back() == "Sequence finished"; }, 120s));

    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[trace.size() - 2], c.last_line);
    for (const std::string &line : trace)
        EXPECT_EQ(line.find("PROJECT: OK"), std::string::npos) << line;
    const std::string expected = std::string(c.what) + " on serial port " + pty + " failed at address " +
                                 c.where + " blocks were confirmed: " + c.cause + ".";
    std::string all;
    for (const std::string &t : said)
        all += t + "\n";
    EXPECT_NE(all.find(expected), std::string::npos) << all;
    if (c.last_line == Line("Error", "Waiting...")) {
        EXPECT_NE(all.find("The project was not written"), std::string::npos) << all;
        // Nothing of the project went on the line.
        for (const bootsim::Frame_Record &r : sim.Frames())
            EXPECT_NE(r.address, Prog_Project.first) << r.number;
    }
    std::vector<uint8_t> project = sim.Read_Memory(0, Prog_Project.first, 5);
    EXPECT_EQ(std::string(project.begin(), project.end()), c.project_written ? bank : std::string(5, '\xFF'));
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".b79") << e.path();
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceLost, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
