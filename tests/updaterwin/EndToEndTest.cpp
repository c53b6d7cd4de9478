// The real Ser_40915_Update program, run from a program folder of the test's
// own with the boot-loader simulator linked there as COM7.
#include "UpdaterProcess.h"

#include "BootSimulator.h"
#include "Deadline.h"
#include "MemoryMap.h"
#include "TempDir.h"
#include "TraceLines.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds n bytes in which byte i is (i*13 + seed + i/251) mod 256. With seed 1, byte 0 is 1 and
// byte 251 is (3263 + 1 + 1) & 0xFF = 193. The i/251 term shifts the values every 251 bytes, so
// the data does not repeat every 256 bytes as i*13 alone would, and a block landing at the wrong
// address reads back different.
std::string Pattern(std::size_t n, int seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 13 + seed + i / 251) & 0xFF);
    return s;
}

// Rebuilds one status line of the trace in the exact form that Status_Lines returns, so whole
// traces can be compared as strings.
std::string Line(const char *init, const char *fw, const char *proj)
{
    return std::string("INIT: ") + init + " | FIRMWARE: " + fw + " | PROJECT: " + proj;
}

// Walks the whole folder tree, not only its top level, so a read-back file left in any subfolder
// is found.
std::vector<std::string> B79_Files(const std::string &folder)
{
    std::vector<std::string> found;
    // The updater writes its read-back copies with the .b79 extension; a finished or closed run
    // must leave none of them behind.
    for (const auto &e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".b79")
            found.push_back(e.path().string());
    return found;
}

// A program folder with the updater, the configurator's files in their places
// (MASTER/sim40915.sim, PROJECTS/Line1/bin/bank.bin) and COM7 linked to a
// simulator.
struct Program_Folder {
    // Must stay the first member: the members below are initialised in declaration order and call
    // dir.path() and dir.file().
    TempDir dir;
    // Copies the updater into the folder and returns the path of the program to run.
    std::string program = Install_Updater(dir.path());
    std::string firmware_rel = "MASTER/sim40915.sim";
    std::string project_rel = "PROJECTS/Line1/bin/bank.bin";
    // Absolute forms of the two relative paths above; firmware_rel and project_rel are declared
    // earlier, so they are already set here.
    std::string firmware = dir.file(firmware_rel);
    std::string project = dir.file(project_rel);
    // 5000 bytes is 40 blocks of 128 (39 full and one of 8), which gives the block counts the
    // scenarios and error messages expect.
    std::string fw_bytes = Pattern(5000, 1);
    std::string proj_bytes = std::string("\x05\x01\x03\x01\x00", 5);

    Program_Folder()
    {
        fs::create_directories(dir.file("MASTER"));
        fs::create_directories(dir.file("PROJECTS/Line1/bin"));
        Write_All(firmware, fw_bytes);
        Write_All(project, proj_bytes);
    }
    // Gives the command line in the updater's order: port, the four options, then firmware and
    // project paths. With relative set, the paths are relative to the folder, which is also handed
    // to Updater_Process as its third argument.
    std::vector<std::string> Args(std::vector<std::string> options, bool relative = false) const
    {
        // The raw string keeps the backslashes of the Windows device name, which COM7 reaches
        // through the link set up in the folder.
        std::vector<std::string> args{R"(\\.\COM7)"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(relative ? firmware_rel : firmware);
        args.push_back(relative ? project_rel : project);
        return args;
    }
};

// Reads the first n bytes of an area straight from the simulator's memory, so writes are checked
// apart from anything the updater reports.
std::string Memory(const bootsim::Boot_Simulator &sim, const Mem_Area &area, std::size_t n)
{
    std::vector<uint8_t> m = sim.Read_Memory(area.mem_type, area.first, static_cast<uint32_t>(n));
    return std::string(m.begin(), m.end());
}

// One table row: the options, an optional hook that changes the folder or the simulator before it
// starts, and the status lines expected before "Sequence finished".
struct Scenario {
    const char *name;
    std::vector<std::string> options;
    std::function<void(Program_Folder &, bootsim::Sim_Options &)> setup;
    std::vector<std::string> trace; // before "Sequence finished"
    bool firmware_written;
    bool project_written;
    bool relative_paths = false;
    const char *error_contains = ""; // on standard error
};

// Rows list fields in declaration order, so a row that gives error_contains must also give
// relative_paths, as the PortThatDoesNotExist row does.
const Scenario Scenarios[] = {
    {"AllFourWithRelativePaths",
     {"FW", "FR", "PW", "PR"},
     {},
     {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
      Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "Read in Progress...", "Waiting..."),
      Line("OK", "OK", "Waiting..."), Line("OK", "OK", "Write in Progress..."),
      Line("OK", "OK", "Read in Progress..."), Line("OK", "OK", "OK")},
     true,
     true,
     true},
    {"LowerCaseAndReadBackWithoutWrite",
     {"no", "fr", "pw", "pr"},
     {},
     {Line("Waiting...", "Not Used", "Waiting..."), Line("OK", "Not Used", "Waiting..."),
      Line("OK", "Not Used", "Write in Progress..."), Line("OK", "Not Used", "Read in Progress..."),
      Line("OK", "Not Used", "OK")},
     false,
     true},
    {"FirmwareOnlyOnAnUnprotectedDevice",
     {"FW", "NO", "NO", "NO"},
     [](Program_Folder &, bootsim::Sim_Options &o) { o.protection = 0; },
     {Line("Waiting...", "Waiting...", "Not Used"), Line("OK", "Waiting...", "Not Used"),
      Line("OK", "Write in Progress...", "Not Used"), Line("OK", "OK", "Not Used")},
     true,
     false},
    {"MissingFirmwareSkipsTheProject",
     {"FW", "FR", "PW", "PR"},
     [](Program_Folder &f, bootsim::Sim_Options &) { fs::remove(f.firmware); },
     {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
      Line("OK", "File Firmware not found", "Waiting...")},
     false,
     false},
    {"MissingProject",
     {"FW", "NO", "PW", "PR"},
     [](Program_Folder &f, bootsim::Sim_Options &) { fs::remove(f.project); },
     {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
      Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "OK", "Waiting..."),
      Line("OK", "OK", "File Project not found")},
     true,
     false},
    {"ProtectionOfAnotherDevice",
     {"FW", "FR", "PW", "PR"},
     [](Program_Folder &, bootsim::Sim_Options &o) { o.protection = 0x12345678; },
     {Line("Waiting...", "Waiting...", "Waiting..."), Line("PROTECTION", "PROTECTION", "PROTECTION")},
     false,
     false},
    {"ReadBackDiffers",
     {"FW", "FR", "PW", "PR"},
     [](Program_Folder &, bootsim::Sim_Options &o) {
         // Changes one byte at 0x4000 + 100, inside the firmware's first 128-byte block, so the
         // firmware read-back differs, the phase ends in "Error After Read" and the project is not
         // written.
         o.changes.push_back({0, 0x4000 + 100, 0x01});
     },
     {Line("Waiting...", "Waiting...", "Waiting..."), Line("OK", "Waiting...", "Waiting..."),
      Line("OK", "Write in Progress...", "Waiting..."), Line("OK", "Read in Progress...", "Waiting..."),
      Line("OK", "Error After Read", "Waiting...")},
     true,
     false},
    {"PortThatDoesNotExist",
     {"FW", "NO", "NO", "NO"},
     [](Program_Folder &f, bootsim::Sim_Options &) {
         // Points COM7 at a path that does not exist; the check after the simulator starts then
         // sees the link and leaves it as it is.
         Link_Com_Port(f.dir.path(), 7, f.dir.file("no-such-tty"));
     },
     {Line("Waiting...", "Waiting...", "Not Used"), Line("PROTECTION", "PROTECTION", "PROTECTION")},
     false,
     false,
     false,
     // The port's own reason, not the error of a later write to it.
     "Serial port \\\\.\\COM7 could not be opened: Error accessing specified device (No such file or "
     "directory, error 2)"},
    {"LostAndSpoiltRepliesAreRepeated",
     {"FW", "FR", "NO", "NO"},
     [](Program_Folder &, bootsim::Sim_Options &o) {
         // Frame 1 is the protection read, 2 to 41 the firmware's 40 write
         // blocks, then the read-back: an acknowledgement spoilt, read replies lost.
         o.faults.push_back({bootsim::Fault_Kind::Corrupt, 5, 5});
         // Frames 50 and 51 fall in the firmware read-back (frames 42 to 81), and frame 60 also
         // does; the final "OK" shows that each lost or spoilt reply was asked for again.
         o.faults.push_back({bootsim::Fault_Kind::Drop, 50, 51});
         o.faults.push_back({bootsim::Fault_Kind::Corrupt, 60, 60});
     },
     {Line("Waiting...", "Waiting...", "Not Used"), Line("OK", "Waiting...", "Not Used"),
      Line("OK", "Write in Progress...", "Not Used"), Line("OK", "Read in Progress...", "Not Used"),
      Line("OK", "OK", "Not Used")},
     true,
     false},
};

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

class UpdaterScenario : public ::testing::TestWithParam<Scenario>
{
};

// Runs one scenario end to end and checks the trace, the standard error text, the simulator's
// memory, a clean exit on SIGTERM and that no .b79 file is left.
TEST_P(UpdaterScenario, TraceMemoryAndNoReadBackLeft)
{
    const Scenario &s = GetParam();
    Program_Folder folder;
    bootsim::Sim_Options options;
    // The hook runs before the simulator is built, so changes it makes to the options take effect.
    if (s.setup)
        s.setup(folder, options); // may point COM7 elsewhere
    bootsim::Boot_Simulator sim(options);
    std::string pty = sim.Start_Pty();
    // symlink_status looks at the link itself rather than its target, so a link the hook made to a
    // missing file still counts as present and is kept.
    if (!fs::exists(fs::symlink_status(folder.dir.file("dosdevices/com7"))))
        Link_Com_Port(folder.dir.path(), 7, pty);

    Updater_Process p(folder.program, folder.Args(s.options, s.relative_paths), folder.dir.path());
    // The 120 s bound only limits a hung run; on failure the updater's standard error is printed.
    ASSERT_TRUE(p.Wait_For_Line("Sequence finished", 120s)) << p.Error_Text();
    std::vector<std::string> expected = s.trace;
    expected.push_back("Sequence finished");
    // Compares the whole ordered trace, so a missing, extra or reordered status line fails the
    // test.
    EXPECT_EQ(Status_Lines(p.Lines()), expected);
    EXPECT_NE(p.Error_Text().find(s.error_contains), std::string::npos) << p.Error_Text();
    // The window stays until the user closes it.
    EXPECT_TRUE(p.Running());
    // SIGTERM stands in for the user closing the window; an exit code of 0 shows it is handled as
    // a normal close.
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);

    bootsim::Sim_Counters c = sim.Counters();
    // Counts frames the simulator could not parse; any such frame means the updater sent bytes out
    // of protocol.
    EXPECT_EQ(c.malformed, 0u) << bootsim::Format_Counters(c);
    // Unwritten memory in the simulator reads as 0xFF, so each area is expected either to hold the
    // file's bytes or to be all 0xFF.
    const std::string erased_fw(folder.fw_bytes.size(), '\xFF');
    const std::string erased_proj(folder.proj_bytes.size(), '\xFF');
    EXPECT_TRUE(Memory(sim, Prog_Firmware, folder.fw_bytes.size()) ==
                (s.firmware_written ? folder.fw_bytes : erased_fw));
    EXPECT_TRUE(Memory(sim, Prog_Project, folder.proj_bytes.size()) ==
                (s.project_written ? folder.proj_bytes : erased_proj));
    EXPECT_TRUE(B79_Files(folder.dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UpdaterScenario, ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             return std::string(info.param.name);
                         });

// With a protection word of 0x12345678 the trace shows PROTECTION for every phase, and the
// counters prove that only the protection read reached the line.
TEST(UpdaterProgram, ProtectionWordDecidesAloneWhetherAnythingIsSent)
{
    Program_Folder folder;
    bootsim::Sim_Options o;
    o.protection = 0x12345678;
    bootsim::Boot_Simulator sim(o);
    Link_Com_Port(folder.dir.path(), 7, sim.Start_Pty());
    Updater_Process p(folder.program, folder.Args({"FW", "FR", "PW", "PR"}), folder.dir.path());
    ASSERT_TRUE(p.Wait_For_Line("Sequence finished", 120s)) << p.Error_Text();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    EXPECT_EQ(sim.Counters().frames, 1u); // the protection read only
    EXPECT_EQ(sim.Counters().writes, 0u);
}

// No write is asked for (NO and no), only read-backs, so the updater refuses the command line with
// a message box before opening the port.
TEST(UpdaterProgram, RefusedCommandLineSaysSoAndOpensNothing)
{
    TempDir dir;
    bootsim::Boot_Simulator sim;
    Link_Com_Port(dir.path(), 7, sim.Start_Pty());
    Updater_Process p(Install_Updater(dir.path()),
                      {R"(\\.\COM7)", "NO", "FR", "no", "PR", dir.file("fw.sim"), dir.file("bank.bin")});
    ASSERT_TRUE(p.Wait_For_Error("Error!!! No update must do into device.", 30s)) << p.Error_Text();
    // The message box waits for its OK; closing it ends the program.
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    // No status lines and no frames: the refusal comes before the sequence starts.
    EXPECT_TRUE(p.Lines().empty());
    EXPECT_EQ(sim.Counters().frames, 0u);
}

// With no arguments the updater opens its service panel and starts no sequence, so "Sequence
// finished" must not appear within 2 s.
TEST(UpdaterProgram, ServicePanelWaitsForTheUserAndEndsOnTerm)
{
    TempDir dir;
    Updater_Process p(Install_Updater(dir.path()), {});
    EXPECT_FALSE(p.Wait_For_Line("Sequence finished", 2s));
    EXPECT_TRUE(p.Running());
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    EXPECT_TRUE(p.Lines().empty()); // the service panel prints no trace
}

TEST(UpdaterProgram, DeviceThatStopsAnsweringEndsInErrorAfterTheBound)
{
    Program_Folder folder;
    bootsim::Sim_Options o;
    // Frames 2 to 5 are written; from frame 6 on the device is silent.
    o.faults.push_back({bootsim::Fault_Kind::Drop, 6});
    bootsim::Boot_Simulator sim(o);
    Link_Com_Port(folder.dir.path(), 7, sim.Start_Pty());
    Updater_Process p(folder.program, folder.Args({"FW", "NO", "PW", "NO"}), folder.dir.path());
    ASSERT_TRUE(p.Wait_For_Line(Line("OK", "Write in Progress...", "Waiting..."), 60s)) << p.Error_Text();
    // Timed from the first "Write in Progress..." line; the last block is confirmed a little
    // later, so 25 s leaves room below the 30 s bound.
    auto writing = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.Wait_For_Line("Sequence finished", 120s)) << p.Error_Text();
    auto stopped = std::chrono::steady_clock::now() - writing;
    std::vector<std::string> lines = Status_Lines(p.Lines());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], Line("OK", "Error", "Waiting...")); // the project phase is skipped
    EXPECT_GE(stopped, 25s); // the bound is 30 s from the last completed block
    EXPECT_NE(
        p.Error_Text().find("Firmware write on serial port \\\\.\\COM7 failed at address 0x004200 after 4 "
                            "of 40 blocks were confirmed: the device stopped answering"),
        std::string::npos)
        << p.Error_Text();
    // The link was stopped: nothing more is sent.
    std::this_thread::sleep_for(1500ms);
    // Counts frames only after a first pause, so a frame already in flight when the sequence ended
    // is not taken for a retry.
    uint64_t frames = sim.Counters().frames;
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(sim.Counters().frames, frames);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
}

// The device is pulled away in the middle of the firmware write.
TEST(UpdaterProgram, LineClosedDuringTheFirmwareWriteIsAnErrorThatSaysWhy)
{
    Program_Folder folder;
    bootsim::Sim_Options o;
    // Hang_Up at frame 11 closes the line after frames 2 to 10, i.e. 9 confirmed blocks, so the
    // failure address is 0x4000 + 9*128 = 0x4480.
    o.faults.push_back({bootsim::Fault_Kind::Hang_Up, 11, 11});
    bootsim::Boot_Simulator sim(o);
    Link_Com_Port(folder.dir.path(), 7, sim.Start_Pty());
    Updater_Process p(folder.program, folder.Args({"FW", "NO", "PW", "NO"}), folder.dir.path());
    ASSERT_TRUE(p.Wait_For_Line("Sequence finished", 120s)) << p.Error_Text();
    std::vector<std::string> lines = Status_Lines(p.Lines());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], Line("OK", "Error", "Waiting..."));
    const std::string &err = p.Error_Text();
    EXPECT_NE(err.find("Firmware write on serial port \\\\.\\COM7 failed at address 0x004480 after 9 of 40 "
                       "blocks were confirmed: the serial line was lost (device unplugged?)."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("The project was not written"), std::string::npos) << err;
    // The message must give the cause in words, not a raw "(Error: " code.
    EXPECT_EQ(err.find("(Error: "), std::string::npos) << err;
    EXPECT_TRUE(Memory(sim, Prog_Project, folder.proj_bytes.size()) == std::string(5, '\xFF'));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
}

// The trace output is closed before any status line is written; the update must still reach the
// device and the window must stay open.
TEST(UpdaterProgram, TraceReaderThatGoesAwayDoesNotStopTheUpdate)
{
    Program_Folder folder;
    bootsim::Boot_Simulator sim;
    Link_Com_Port(folder.dir.path(), 7, sim.Start_Pty());
    Updater_Process p(folder.program, folder.Args({"FW", "FR", "PW", "NO"}), folder.dir.path());
    p.Close_Output(); // before the first status line
    // The project write is the sequence's last step.
    Deadline d(120s);
    int ended = -1;
    // Polls every 50 ms until the project bytes appear, the deadline expires or the program exits;
    // Wait returns -1 while the program still runs, so ended stays -1 unless it stopped.
    while (Memory(sim, Prog_Project, folder.proj_bytes.size()) != folder.proj_bytes && !d.expired() &&
           (ended = p.Wait(50ms)) == -1) {
    }
    ASSERT_EQ(ended, -1) << "the program ended by itself: " << p.Error_Text();
    EXPECT_TRUE(Memory(sim, Prog_Firmware, folder.fw_bytes.size()) == folder.fw_bytes);
    EXPECT_TRUE(Memory(sim, Prog_Project, folder.proj_bytes.size()) == folder.proj_bytes);
    // After the last write the program must still be running 2 s later, i.e. a failed trace write
    // did not end it.
    EXPECT_EQ(p.Wait(2s), -1) << "the window stays until it is closed: " << p.Error_Text();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    EXPECT_TRUE(B79_Files(folder.dir.path()).empty());
}

TEST(UpdaterProgram, ClosingDuringTheReadBackEndsCleanly)
{
    Program_Folder folder;
    // 20000 bytes is 157 blocks, enough that at 115200 baud the read-back is still running when
    // SIGTERM arrives.
    folder.fw_bytes = Pattern(20000, 3);
    Write_All(folder.firmware, folder.fw_bytes);
    bootsim::Sim_Options o;
    o.baud = 115200; // a real line's pace, so the read-back takes a while
    bootsim::Boot_Simulator sim(o);
    Link_Com_Port(folder.dir.path(), 7, sim.Start_Pty());
    Updater_Process p(folder.program, folder.Args({"FW", "FR", "PW", "PR"}), folder.dir.path());
    ASSERT_TRUE(p.Wait_For_Line(Line("OK", "Read in Progress...", "Waiting..."), 120s)) << p.Error_Text();
    // Waits for three more frames so the read-back is surely under way on the line, not only
    // announced in the trace.
    ASSERT_TRUE(sim.Wait_For_Frames(sim.Counters().frames + 3, 10s));
    p.Signal(SIGTERM); // closes the window as the user would
    EXPECT_EQ(p.Wait(30s), 0);
    std::vector<std::string> lines = Status_Lines(p.Lines());
    ASSERT_FALSE(lines.empty());
    // No later status line appears: closing ends the sequence without reporting a result for the
    // interrupted phase.
    EXPECT_EQ(lines.back(), Line("OK", "Read in Progress...", "Waiting..."));
    EXPECT_TRUE(B79_Files(folder.dir.path()).empty());
    // Nothing more reaches the device once the program is gone.
    uint64_t frames = sim.Counters().frames;
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sim.Counters().frames, frames);
}

} // namespace
