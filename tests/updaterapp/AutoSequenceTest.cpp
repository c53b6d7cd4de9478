// The automatic sequence over a scripted link and a clock of the test's own.
#include "AutoSequence.h"
#include "FakeLink.h"
#include "MemoryMap.h"
#include "StatusTrace.h"

#include "TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// Fixed text that the sequence's stamp function returns in every test, so the read-back file names
// built from it can be written out in full in the expectations.
constexpr const char *Stamp = "202435147945";

// A listener that records every callback and the test-clock time of each status line; it also owns
// the fake link, so a test scripts the link before it builds the sequence.
class Recorder : public Sequence_Listener
{
  public:
    // The scripted link: tests set its behaviour beforehand and then inspect its request list, its
    // memory and its stop count.
    Fake_Link link;
    // When false, Link() hands the sequence a null pointer, which the "no link could be made"
    // scenario uses.
    bool can_make_link = true;
    std::vector<std::string> lines;
    // Runs parallel to lines: each entry is the value of now when that status line arrived, which
    // lets tests measure the time between two status changes.
    std::vector<ms> line_times;
    std::vector<int> progress;
    std::vector<bool> verdicts;
    std::vector<std::string> reports;
    int finished = 0;
    // The test's own clock, advanced only by the delay each Step asks for, so no test waits in
    // real time.
    ms now{0};

    // The link the sequence is given: none when it could not be made.
    Link_Control *Link() { return can_make_link ? &link : nullptr; }
    // Collapses the three column statuses into one text line, so expectations compare whole lines
    // built by Line().
    void Show_Status(Update_Status i, Update_Status f, Update_Status p) override
    {
        lines.push_back(Status_Trace_Line(i, f, p));
        line_times.push_back(now);
    }
    void Show_Protection(bool pass) override { verdicts.push_back(pass); }
    void Set_Progress(int percent) override { progress.push_back(percent); }
    void Report(const std::string &text) override { reports.push_back(text); }
    void Sequence_Finished() override { ++finished; }
};

// Runs the sequence to its end on the test's clock (at most an hour of it).
void Run_Sequence(Auto_Sequence &seq, Recorder &host, std::function<void()> each_step = {})
{
    // A default steady_clock time point is the base, so the sequence only ever sees base plus the
    // test clock and nothing depends on wall time.
    const auto t0 = std::chrono::steady_clock::time_point{};
    // Bounds the run at an hour of test clock; a sequence that keeps asking for more steps past
    // that falls through to the failure below.
    while (host.now < 3600s) {
        // Step returns the delay until it wants to be called again, or nothing once the sequence
        // has ended, which ends the run normally.
        std::optional<ms> next = seq.Step(t0 + host.now);
        if (!next)
            return;
        // The clock jumps by exactly the requested delay, so a 30 s stall bound elapses in a
        // handful of iterations.
        host.now += *next;
        // The hook runs after the clock has moved, letting a test change the link mid-transfer,
        // for example stalling it after some blocks.
        if (each_step)
            each_step();
    }
    // Reached only when the hour ran out; FAIL records the failure and returns from this void
    // function.
    FAIL() << "the sequence did not end";
}

// Builds the status text the tests expect for one moment, in the same form the recorder stores.
std::string Line(const char *init, const char *fw, const char *proj)
{
    return std::string("INIT: ") + init + " | FIRMWARE: " + fw + " | PROJECT: " + proj;
}

// Lists each request the link received as its operation, plus ":area" when the area is
// non-negative; the protection read carries no area and appears as plain "protection", a write to
// area 0 as "write_prog:0".
std::vector<std::string> Ops(const Fake_Link &link)
{
    std::vector<std::string> ops;
    for (const auto &r : link.requests)
        ops.push_back(r.op + (r.area >= 0 ? ":" + std::to_string(r.area) : ""));
    return ops;
}

// Walks the temporary folder recursively for .b79 files; after a sequence ends every test expects
// none, meaning each read-back file was removed.
std::vector<std::string> B79_Files(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().extension() == ".b79")
            found.push_back(e.path().string());
    return found;
}

// Fixture with a temporary folder holding a firmware file under MASTER and a project file under
// bin, both rewritten by SetUp.
class AutoSequenceTest : public ::testing::Test
{
  public:
    TempDir dir;
    std::string fw = dir.file("MASTER/sim40915.sim");
    std::string proj = dir.file("bin/bank.bin");
    // 1003 bytes: 1000 bytes of 0x5A followed by "end". The failure messages show 128-byte blocks
    // from 0x4000, so 1003 bytes round up to 8 blocks, and block 3 starts at 0x4000 + 3 × 128 =
    // 0x4180.
    std::string fw_bytes = std::string(1000, '\x5A') + "end";
    // The explicit length of 5 is needed because the bytes contain a zero, which would end a plain
    // C string early; five bytes make a single block.
    std::string proj_bytes = std::string("\x05\x01\x03\x01\x00", 5);

    // Creates both folders and writes both files; the scenario loop calls it again so a file
    // removed by one scenario is back for the next.
    void SetUp() override
    {
        std::filesystem::create_directories(dir.file("MASTER"));
        std::filesystem::create_directories(dir.file("bin"));
        Write_All(fw, fw_bytes);
        Write_All(proj, proj_bytes);
    }
    // Builds a command line of the port, the given options, then the firmware and project paths,
    // and parses it as the updater would.
    Update_Params Params(std::vector<std::string> options)
    {
        std::vector<std::string> args{R"(\\.\COM7)"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(fw);
        args.push_back(proj);
        return Parse_Update_Command_Line(args);
    }
    // Reads n bytes of the fake device's memory at the start of the area in its memory type, so a
    // test can compare them with the file bytes.
    std::string Memory(const Recorder &h, const Mem_Area &a, std::size_t n)
    {
        std::vector<uint8_t> m = h.link.Memory(a.mem_type, a.first, static_cast<uint32_t>(n));
        return std::string(m.begin(), m.end());
    }
};

// With all four options the sequence checks protection, writes and reads back each part in turn,
// and ends with both parts in device memory.
TEST_F(AutoSequenceTest, AllFourOptionsWriteReadBackAndCompare)
{
    Recorder h;
    Auto_Sequence seq(Params({"FW", "FR", "PW", "PR"}), h.Link(), {&h}, [] { return std::string(Stamp); });
    Run_Sequence(seq, h);
    EXPECT_EQ(h.lines, (std::vector<std::string>{
                           Line("Waiting...", "Waiting...", "Waiting..."),
                           Line("OK", "Waiting...", "Waiting..."),
                           Line("OK", "Write in Progress...", "Waiting..."),
                           Line("OK", "Read in Progress...", "Waiting..."),
                           Line("OK", "OK", "Waiting..."),
                           Line("OK", "OK", "Write in Progress..."),
                           Line("OK", "OK", "Read in Progress..."),
                           Line("OK", "OK", "OK"),
                       }));
    // Sequence_Finished is called exactly once, on a normal end.
    EXPECT_EQ(h.finished, 1);
    EXPECT_EQ(h.verdicts, std::vector<bool>{true});
    // Init, then the protection verdict 1200 + 50 ms later.
    EXPECT_EQ(h.line_times[1], 1250ms);
    // The order is fixed: protection first, then firmware (area 0) written and read, then project
    // (area 1) written and read.
    EXPECT_EQ(Ops(h.link), (std::vector<std::string>{"protection", "write_prog:0", "read_prog:0",
                                                     "write_prog:1", "read_prog:1"}));
    // Each read-back asks for the length its write reported, into its own name.
    EXPECT_EQ(h.link.requests[2].length, fw_bytes.size());
    // The firmware read-back goes into the firmware's own folder under a name built from the
    // stamp; the project's name is appended to the project path.
    EXPECT_EQ(h.link.requests[2].file, dir.file("MASTER/USB") + Stamp + ".b79");
    EXPECT_EQ(h.link.requests[4].length, proj_bytes.size());
    EXPECT_EQ(h.link.requests[4].file, proj + "ParGen_" + Stamp + ".b79");
    // Device memory holds exactly the file bytes, checked over the file's length only.
    EXPECT_EQ(Memory(h, Prog_Firmware, fw_bytes.size()), fw_bytes);
    EXPECT_EQ(Memory(h, Prog_Project, proj_bytes.size()), proj_bytes);
    // Both read-back files are gone once their comparisons are done.
    EXPECT_TRUE(B79_Files(dir.path()).empty());
    // The bar moved during the transfers and was set back before each read and phase.
    EXPECT_NE(std::find(h.progress.begin(), h.progress.end(), 100), h.progress.end());
    EXPECT_NE(std::find(h.progress.begin(), h.progress.end(), 0), h.progress.end());
}

// One table row: the options given, an optional change to the recorder or fixture before the run,
// and the status lines, link operations and report text expected.
struct Scenario {
    const char *what;
    std::vector<std::string> options;
    // May be empty; when set, it runs on a fresh recorder before the sequence is constructed, so
    // it can script the link or remove a file.
    std::function<void(Recorder &, AutoSequenceTest &)> setup;
    std::vector<std::string> lines;
    std::vector<std::string> ops;
    std::string report = ""; // found in what the sequence reported; "": nothing reported
};

TEST_F(AutoSequenceTest, Scenarios)
{
    // W and NU are not used below; the rows spell the statuses out through Line().
    const std::string W = "Waiting...", NU = "Not Used";
    const Scenario scenarios[] = {
        {"firmware only, no read-back",
         {"FW", "NO", "NO", "NO"},
         {},
         {Line("Waiting...", "Waiting...", "Not Used"), Line("OK", "Waiting...", "Not Used"),
          Line("OK", "Write in Progress...", "Not Used"), Line("OK", "OK", "Not Used")},
         {"protection", "write_prog:0"}},
        {"project only, lower case",
         {"no", "fr", "pw", "pr"},
         {},
         {Line("Waiting...", "Not Used", "Waiting..."), Line("OK", "Not Used", "Waiting..."),
          Line("OK", "Not Used", "Write in Progress..."), Line("OK", "Not Used", "Read in Progress..."),
          Line("OK", "Not Used", "OK")},
         {"protection", "write_prog:1", "read_prog:1"}},
        {"protection word of another device",
         {"FW", "FR", "PW", "PR"},
         [](Recorder &h, AutoSequenceTest &) { h.link.protection = 0x12345678; },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("PROTECTION", "PROTECTION", "PROTECTION")},
         {"protection"},
         "has the protection word 0x12345678, not that of this converter"},
        {"port not open",
         {"FW", "NO", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &) {
             // A device that never answers and a port that cannot be opened must be reported as
             // the port failure, not as a silent device.
             h.link.protection_answers = false;
             h.link.port_open = 0;
         },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("PROTECTION", "PROTECTION", "PROTECTION")},
         {"protection"},
         "Serial port \\\\.\\COM7 could not be opened"},
        {"silent device: the read ends without a reply",
         {"FW", "NO", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &) {
             h.link.protection_answers = false;
             // Together with the late reply (30, answering) and the endless one (1000000) below,
             // this fixes how the sequence tells a silent device from a slow one.
             h.link.protection_looks = 40;
         },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("PROTECTION", "PROTECTION", "PROTECTION")},
         {"protection"},
         "did not answer the protection read"},
        {"late but complete protection reply",
         {"FW", "NO", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &) { h.link.protection_looks = 30; },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("OK", "Waiting...", "Not Used"),
          Line("OK", "Write in Progress...", "Not Used"), Line("OK", "OK", "Not Used")},
         {"protection", "write_prog:0"}},
        {"protection reply that never ends within the bound",
         {"FW", "NO", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &) { h.link.protection_looks = 1000000; },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("PROTECTION", "PROTECTION", "PROTECTION")},
         {"protection"},
         "did not complete its protection reply in time"},
        {"protection word 0 but the port is not open",
         {"FW", "NO", "PW", "NO"},
         [](Recorder &h, AutoSequenceTest &) {
             // With a zero protection word and a closed port, the init column reads "Device Not
             // Found" and the other columns stay at Waiting instead of all showing PROTECTION.
             h.link.protection = 0;
             h.link.port_open = 0;
         },
         {Line("Waiting...", "Waiting...", "Waiting..."),
          Line("Device Not Found", "Waiting...", "Waiting...")},
         {"protection"},
         "could not be opened"},
        {"no link could be made",
         {"FW", "NO", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &) { h.can_make_link = false; },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("PROTECTION", "PROTECTION", "PROTECTION")},
         {},
         "No link to serial port"},
        {"missing firmware file skips the project",
         {"FW", "FR", "PW", "PR"},
         [](Recorder &, AutoSequenceTest &t) { std::filesystem::remove(t.fw); },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
          Line("OK", "File Firmware not found", "Waiting...")},
         {"protection"},
         "sim40915.sim not found.\nThe project was not written, because the firmware phase failed."},
        {"missing project file",
         {"FW", "NO", "PW", "PR"},
         [](Recorder &, AutoSequenceTest &t) { std::filesystem::remove(t.proj); },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
          Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "OK", "Waiting..."),
          Line("OK", "OK", "File Project not found")},
         {"protection", "write_prog:0"},
         "bank.bin not found."},
        {"firmware read-back differs",
         {"FW", "FR", "PW", "PR"},
         [](Recorder &h, AutoSequenceTest &) { h.link.changed_on_read[0x4000 + 500] = 0x01; },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
          Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "Read in Progress...", "Waiting..."),
          Line("OK", "Error After Read", "Waiting...")},
         {"protection", "write_prog:0", "read_prog:0"},
         "Firmware read-back differs at offset 500 (0x1F4): the device has 0x5B where the file has 0x5A"},
        {"difference only past the file's end is ignored",
         {"FW", "FR", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &t) { h.link.changed_on_read[0x4000 + t.fw_bytes.size()] = 0xFF; },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("OK", "Waiting...", "Not Used"),
          Line("OK", "Write in Progress...", "Not Used"), Line("OK", "Read in Progress...", "Not Used"),
          Line("OK", "OK", "Not Used")},
         {"protection", "write_prog:0", "read_prog:0"}},
        {"refused write without read-back keeps Error",
         {"FW", "NO", "PW", "NO"},
         [](Recorder &h, AutoSequenceTest &) { h.link.write_result = Request_File_Error; },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
          Line("OK", "Error", "Waiting...")},
         {"protection", "write_prog:0"},
         "Firmware write on serial port \\\\.\\COM7 could not start"},
        {"refused write with read-back: the comparison decides",
         {"FW", "FR", "NO", "NO"},
         [](Recorder &h, AutoSequenceTest &) { h.link.write_result = Request_Busy; },
         {Line("Waiting...", "Waiting...", "Not Used"), Line("OK", "Waiting...", "Not Used"),
          Line("OK", "Error", "Not Used"), Line("OK", "Read in Progress...", "Not Used"),
          Line("OK", "Error After Read", "Not Used")},
         {"protection", "write_prog:0", "read_prog:0"},
         "could not start: the link was busy with another request."},
        {"refused read",
         {"NO", "NO", "PW", "PR"},
         [](Recorder &h, AutoSequenceTest &) { h.link.read_result = Request_File_Error; },
         {Line("Waiting...", "Not Used", "Waiting..."), Line("OK", "Not Used", "Waiting..."),
          Line("OK", "Not Used", "Write in Progress..."), Line("OK", "Not Used", "Error"),
          Line("OK", "Not Used", "Error After Read")},
         {"protection", "write_prog:1", "read_prog:1"},
         "Project read-back on serial port \\\\.\\COM7 could not start"},
        // A write the link ended before its last block never shows "OK", is
        // not read back, and keeps the project from being written.
        {"firmware write ends early: the line is lost",
         {"FW", "NO", "PW", "NO"},
         [](Recorder &h, AutoSequenceTest &) {
             // Ending after 3 of 8 blocks puts the failure at 0x4000 + 3 × 128 = 0x004180, the
             // address the expected report names.
             h.link.end_early = Request_End::Line_Lost;
             h.link.end_after_blocks = 3;
         },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
          Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "Error", "Waiting...")},
         {"protection", "write_prog:0"},
         "Firmware write on serial port \\\\.\\COM7 failed at address 0x004180 after 3 of 8 blocks were "
         "confirmed: the serial line was lost (device unplugged?).\nThe project was not written"},
        {"firmware write ends early with read-back asked for",
         {"FW", "FR", "PW", "PR"},
         [](Recorder &h, AutoSequenceTest &) { h.link.end_early = Request_End::Port_Failed; },
         {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
          Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "Error", "Waiting...")},
         {"protection", "write_prog:0"},
         "after 0 of 8 blocks were confirmed: the serial port failed"},
        {"project write ends early",
         {"NO", "NO", "PW", "PR"},
         [](Recorder &h, AutoSequenceTest &) { h.link.end_early = Request_End::File_Failed; },
         {Line("Waiting...", "Not Used", "Waiting..."), Line("OK", "Not Used", "Waiting..."),
          Line("OK", "Not Used", "Write in Progress..."), Line("OK", "Not Used", "Error")},
         {"protection", "write_prog:1"},
         "Project write on serial port \\\\.\\COM7 failed at address 0x024000 after 0 of 1 blocks"},
    };
    // SCOPED_TRACE tags every failed expectation with the row's description.
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        // The fixture's own SetUp ran once before the test body, so it is repeated here to restore
        // any file an earlier row removed.
        SetUp(); // fresh files for each scenario
        // A new recorder per row gives each run its own link, clock and records.
        Recorder h;
        if (s.setup)
            s.setup(h, *this);
        Auto_Sequence seq(Params(s.options), h.Link(), {&h}, [] { return std::string(Stamp); });
        Run_Sequence(seq, h);
        EXPECT_EQ(h.lines, s.lines);
        EXPECT_EQ(Ops(h.link), s.ops);
        EXPECT_EQ(h.finished, 1);
        EXPECT_TRUE(B79_Files(dir.path()).empty());
        // Joins all reports with newlines, so one expected substring may span two reports, as the
        // missing-firmware row's text does.
        std::string reports;
        for (const std::string &r : h.reports) {
            if (!reports.empty())
                reports += '\n';
            reports += r;
        }
        // An empty expectation demands that nothing at all was reported; otherwise the text only
        // has to appear somewhere.
        if (s.report.empty())
            EXPECT_EQ(reports, "");
        else
            EXPECT_NE(reports.find(s.report), std::string::npos) << reports;
    }
}

// A write the link refused reports no length, so the read-back asks for length 0 and covers the
// firmware area's full block count.
TEST_F(AutoSequenceTest, RefusedWriteReadsTheWholeArea)
{
    Recorder h;
    h.link.write_result = Request_Busy;
    Auto_Sequence seq(Params({"FW", "FR", "NO", "NO"}), h.Link(), {&h}, [] { return std::string(Stamp); });
    Run_Sequence(seq, h);
    // Three requests: protection, the refused write and the read-back.
    ASSERT_EQ(h.link.requests.size(), 3u);
    EXPECT_EQ(h.link.requests[2].length, 0u); // no length was reported
    EXPECT_EQ(h.link.Peek().Block_Count, static_cast<int32_t>(Prog_Firmware.blocks()));
}

// The extra constructor argument sets the 30 s bound after which a transfer with no progress
// counts as stalled.
TEST_F(AutoSequenceTest, StalledTransferEndsInErrorAfterTheBound)
{
    Recorder h;
    Auto_Sequence seq(
        Params({"FW", "NO", "PW", "NO"}), h.Link(), {&h}, [] { return std::string(Stamp); }, 30s);
    // The first blocks go through, then the device stops answering.
    Run_Sequence(seq, h, [&] {
        // Lets the first three blocks through, then makes the device stop answering.
        if (h.link.Peek().Block_Count >= 3)
            h.link.stall = true;
    });
    ASSERT_EQ(h.lines.size(), 4u);
    EXPECT_EQ(h.lines[2], Line("OK", "Write in Progress...", "Waiting..."));
    EXPECT_EQ(h.lines[3], Line("OK", "Error", "Waiting...")); // and the project phase is skipped
    // The error must come between 30 s and 31 s after the write started showing progress, so the
    // bound is measured on the test clock and checked at least once a second.
    ms stalled_for = h.line_times[3] - h.line_times[2];
    EXPECT_GE(stalled_for, 30s);
    EXPECT_LE(stalled_for, 31s);
    // The sequence stopped the link once, leaving it idle.
    EXPECT_EQ(h.link.stops, 1);
    EXPECT_EQ(h.link.Peek().Link_State, LS_IDLE);
    EXPECT_EQ(h.finished, 1);
}

TEST_F(AutoSequenceTest, StalledReadBackIsStoppedAndItsFileRemoved)
{
    Recorder h;
    Auto_Sequence seq(
        Params({"FW", "FR", "NO", "NO"}), h.Link(), {&h}, [] { return std::string(Stamp); }, 30s);
    Run_Sequence(seq, h, [&] {
        // Three requests means the read-back is running (protection, write, read), so only the
        // read-back is stalled, after two blocks.
        if (h.link.requests.size() == 3 && h.link.Peek().Block_Count >= 2)
            h.link.stall = true;
    });
    // A read-back that ended early compares nothing: "Error", not a verdict on the data.
    EXPECT_EQ(h.lines.back(), Line("OK", "Error", "Not Used"));
    EXPECT_EQ(h.lines[h.lines.size() - 2], Line("OK", "Read in Progress...", "Not Used"));
    EXPECT_EQ(h.link.stops, 1);
    // The link's result records the stall as the reason the read-back ended.
    EXPECT_EQ(h.link.Result().end, Request_End::Stalled);
    EXPECT_TRUE(B79_Files(dir.path()).empty());
    ASSERT_EQ(h.reports.size(), 1u);
    // Two confirmed blocks put the failing address at 0x4000 + 2 × 128 = 0x004100.
    EXPECT_NE(h.reports[0].find("Firmware read-back on serial port \\\\.\\COM7 failed at address 0x004100 "
                                "after 2 of 8 blocks were confirmed: the device stopped answering"),
              std::string::npos)
        << h.reports[0];
}

TEST_F(AutoSequenceTest, AbortDuringReadBackStopsTheLinkAndRemovesTheFile)
{
    Recorder h;
    Auto_Sequence seq(Params({"FW", "FR", "PW", "PR"}), h.Link(), {&h}, [] { return std::string(Stamp); });
    const auto t0 = std::chrono::steady_clock::time_point{};
    // Steps by hand until the read-back has two blocks confirmed; the assertion fails if the
    // sequence ended before reaching that point.
    while (h.link.requests.size() < 3 || h.link.Peek().Block_Count < 2) {
        std::optional<ms> next = seq.Step(t0 + h.now);
        ASSERT_TRUE(next);
        h.now += *next;
    }
    // While the read-back is running its file exists, exactly one.
    ASSERT_EQ(B79_Files(dir.path()).size(), 1u);
    // Abort ends the sequence at once: Ended is true and a further Step returns nothing.
    seq.Abort();
    EXPECT_TRUE(seq.Ended());
    EXPECT_FALSE(seq.Step(t0 + h.now));
    EXPECT_EQ(h.link.stops, 1);
    EXPECT_EQ(h.link.Peek().Link_State, LS_IDLE);
    EXPECT_TRUE(B79_Files(dir.path()).empty());
    // An aborted sequence does not call Sequence_Finished, unlike a run that reaches its end.
    EXPECT_EQ(h.finished, 0);
}

} // namespace
