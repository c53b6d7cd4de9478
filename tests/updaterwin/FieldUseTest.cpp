// What a technician in the field gets beside the described windows: the time
// a transfer still takes, a run that ends by itself (--exit) with the status
// as exit code, and who holds a port the updater cannot open.
#include "AutoSequence.h"
#include "CommBytePort.h"
#include "SerialLink.h"
#include "UpdaterProcess.h"

#include "BootSimulator.h"
#include "TempDir.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Passed to posix_spawnp so the lock holder runs with this process's environment, including its
// PATH search.
extern char **environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every estimate of the time left, with when it was given and the transfer's progress.
struct Estimate_Recorder : Sequence_Listener {
    // One time-left report: when it arrived, the estimate (empty when none is given yet) and the
    // progress percent last set before it.
    struct Sample {
        Clock::time_point at;
        std::optional<std::chrono::milliseconds> left;
        int percent;
    };
    std::vector<Sample> samples;
    int percent = 0;
    // Kept up to date from Show_Status so that only estimates given while the firmware is being
    // written are recorded.
    Update_Status firmware = Update_Status::Waiting;
    void Set_Progress(int p) override { percent = p; }
    void Set_Time_Left(std::optional<std::chrono::milliseconds> left) override
    {
        if (firmware == Update_Status::Write_In_Progress)
            samples.push_back({Clock::now(), left, percent});
    }
    void Show_Status(Update_Status, Update_Status fw, Update_Status) override { firmware = fw; }
};

TEST(TimeLeft, The_Estimate_Is_Right_Within_Ten_Percent_Once_Five_Percent_Is_Done)
{
    TempDir dir;
    // 256 blocks at the real line speed: about 6 s of writing.
    Write_All(dir.file("fw.sim"), std::string(256 * 128, '\x5A'));
    bootsim::Sim_Options options;
    options.baud = 115200;
    bootsim::Boot_Simulator sim(options);
    const std::string pty = sim.Start_Pty();
    std::unique_ptr<Link_Control> link = Make_Serial_Link(pty, Make_Comm_Port(pty));

    Update_Params params = Parse_Update_Command_Line({pty, "FW", "NO", "NO", "NO", dir.file("fw.sim"), ""});
    Estimate_Recorder recorder;
    // The sequence is driven by hand: Step does the work due now and returns how long to sleep, or
    // nothing once it has ended.
    Auto_Sequence sequence(params, link.get(), {&recorder});
    const Clock::time_point limit = Clock::now() + 120s;
    while (Clock::now() < limit) {
        std::optional<Auto_Sequence::Delay> next = sequence.Step(Clock::now());
        if (!next)
            break;
        std::this_thread::sleep_for(*next);
    }
    ASSERT_TRUE(sequence.Ended());
    ASSERT_EQ(sequence.Firmware_Status(), Update_Status::OK);
    // The watch sees the write end at its next tick and then says zero.
    auto zero = std::find_if(
        recorder.samples.begin(), recorder.samples.end(),
        [](const Estimate_Recorder::Sample &s) { return s.left == std::chrono::milliseconds(0); });
    ASSERT_NE(zero, recorder.samples.end());
    const Clock::time_point write_ended = zero->at;

    int judged = 0;
    for (const Estimate_Recorder::Sample &s : recorder.samples) {
        // Estimates below 5 %, empty ones and those at or after the end are not judged.
        if (s.percent < 5 || !s.left || s.at >= write_ended)
            continue;
        const auto actual = std::chrono::duration_cast<std::chrono::milliseconds>(write_ended - s.at);
        // The end is seen at the progress watch's next tick at the latest.
        const auto slack = actual / 10 + Auto_Sequence::Progress_Tick;
        EXPECT_LE(std::chrono::abs(*s.left - actual), slack)
            << "at " << s.percent << " %: estimated " << s.left->count() << " ms, took " << actual.count()
            << " ms";
        ++judged;
    }
    // More than 20 judged samples, so the check covers most of the write and not a few lucky
    // points.
    EXPECT_GT(judged, 20);
    EXPECT_EQ(recorder.samples.back().left, std::chrono::milliseconds(0)) << "counts down to zero at the end";
}

TEST(TimeLeft, Text_Rounds_Up_To_The_Second)
{
    // Any part of a second counts as a whole one: 1 ms shows 0:01 and 59999 ms shows 1:00; minutes
    // are not folded into hours, so 3600000 ms shows 60:00.
    const std::pair<std::chrono::milliseconds, const char *> cases[] = {{0ms, "0:00 left"},
                                                                        {1ms, "0:01 left"},
                                                                        {59999ms, "1:00 left"},
                                                                        {72000ms, "1:12 left"},
                                                                        {3600000ms, "60:00 left"}};
    for (const auto &[left, text] : cases)
        EXPECT_EQ(Time_Left_Text(left), text);
}

struct Exit_Case {
    const char *name;
    std::vector<std::string> options; // positions 2 to 5
    bool firmware_present;
    int exit_status;
    const char *last_status; // "" for a refused command line
};

// With --exit the program ends by itself: 0 when all phases are OK, 1 when a phase fails and 2 for
// a refused command line.
TEST(UnattendedRun, Ends_By_Itself_With_The_Status_Its_Trace_Shows)
{
    const Exit_Case cases[] = {
        {"all at OK", {"FW", "FR", "PW", "PR"}, true, 0, "INIT: OK | FIRMWARE: OK | PROJECT: OK"},
        {"firmware missing",
         {"FW", "NO", "PW", "NO"},
         false,
         1,
         "INIT: OK | FIRMWARE: File Firmware not found | PROJECT: Waiting..."},
        {"nothing asked for", {"NO", "NO", "NO", "NO"}, true, 2, ""},
    };
    for (const Exit_Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string program = Install_Updater(dir.path());
        bootsim::Boot_Simulator sim;
        Link_Com_Port(dir.path(), 7, sim.Start_Pty());
        if (c.firmware_present)
            Write_All(dir.file("fw.sim"), std::string(3000, '\x42'));
        Write_All(dir.file("bank.bin"), std::string("\x05\x01\x03\x01\x00", 5));
        std::vector<std::string> args{R"(\\.\COM7)"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir.file("fw.sim"), dir.file("bank.bin"), "--exit"});
        Updater_Process p(program, args);
        EXPECT_EQ(p.Wait(60s), c.exit_status) << p.Error_Text();
        std::vector<std::string> lines = Status_Lines(p.Lines());
        // A last_status with any text means a sequence ran; an empty one is the refused command
        // line, which prints no status lines.
        if (*c.last_status) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines.back(), "Sequence finished");
            EXPECT_EQ(lines[lines.size() - 2], c.last_status);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_NE(p.Error_Text().find("Error!!! No update must do into device."), std::string::npos);
        }
    }
}

TEST(HeldPort, The_Updater_Names_The_Process_That_Holds_Its_Port)
{
    TempDir dir;
    const std::string program = Install_Updater(dir.path());
    bootsim::Boot_Simulator sim;
    // The path is resolved so that the lock, /proc/locks and the expected message all name the
    // terminal the same way.
    const std::string pty = fs::canonical(sim.Start_Pty()).string();
    Link_Com_Port(dir.path(), 7, pty);
    Write_All(dir.file("fw.sim"), std::string(3000, '\x42'));

    // A terminal program in the way: it takes the port's lock and keeps it.
    // In a process group of its own, so that flock and its sleep both end.
    pid_t holder = -1;
    const char *argv[] = {"flock", "-x", pty.c_str(), "sleep", "60", nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Process group 0 gives the child a new group whose id is its own pid, so kill(-pid) below
    // reaches both flock and the sleep it starts.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The holder's output goes to /dev/null so it does not mix with the test's output.
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&holder, "flock", &fa, &attr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ASSERT_EQ(rc, 0);
    // Kills and reaps the holder's group on every way out of the test, including a failed ASSERT.
    struct Ender {
        pid_t pid;
        ~Ender()
        {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } ender{holder};
    // The lock is taken once /proc/locks names the holder.
    auto end = Clock::now() + 20s;
    // /proc/locks lists each lock with the holder's pid between spaces; polls every 20 ms for up
    // to 20 s until the lock is taken.
    while (Read_All("/proc/locks").find(" " + std::to_string(holder) + " ") == std::string::npos &&
           Clock::now() < end)
        std::this_thread::sleep_for(20ms);

    // --exit makes the updater end after failing to open the port; exit status 1 is expected, and
    // its standard error must name the holder's pid and command.
    Updater_Process p(program, {R"(\\.\COM7)", "FW", "NO", "NO", "NO", dir.file("fw.sim"), "", "--exit"});
    EXPECT_EQ(p.Wait(60s), 1);
    EXPECT_NE(p.Error_Text().find("another program holds " + pty + ": process " + std::to_string(holder) +
                                  " (flock)"),
              std::string::npos)
        << p.Error_Text();
}

} // namespace
