/*
 * Tests the program starter as the tests see it through Start_Program, Split_Command_Line and
 * Scoped_Program_Starter. They check how a parameter string becomes plain arguments with no shell
 * involved, that the start waits in the current folder and reaps the program, and that windows
 * keep running timers while their input is dropped. They also check that a failed start returns
 * its errno at once, that a bounded wait leaves the program running and reaps it later, and that
 * recorders replace starting while in scope. Started programs are shell scripts in a TempDir, and
 * /proc tells whether a process id is still running, a zombie or gone.
 */
#include "TempDir.h"
#include "UStartProgram.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: far below the 150 s bound, far above any start on a loaded machine.
constexpr auto Returns_At_Once = 20s;

// A shell script in dir, made executable; it is the started program, never
// the starter.
std::string Write_Script(const TempDir &dir, const std::string &name, const std::string &body)
{
    // The "#!/bin/sh" line is put in front of body so the kernel can run the file through the
    // shell once it is executable.
    std::string path = dir.file(name);
    Write_All(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

// Process state letter from /proc, or 0 when the process is gone (reaped).
char Process_State(pid_t pid)
{
    // /proc/<pid>/stat is "pid (comm) state ..."; comm may itself hold ')' or blanks, so the state
    // is found after the last ')'. For "123 (sh) S 1", ')' is at 7 and the state 'S' at 9. A
    // zombie still has this file (state 'Z'), so 0 means reaped.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '?';
}

// Polls every 20 ms; a zombie still counts as present, so true means the process was reaped within
// limit.
bool Wait_Gone(pid_t pid, std::chrono::seconds limit)
{
    auto end = Clock::now() + limit;
    while (Process_State(pid) != 0) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Runs the test in its own working folder, restored afterwards.
class Working_Folder
{
  public:
    // The old folder is taken before the change so the destructor can go back to it; a path that
    // cannot be entered throws here, and then nothing is restored.
    explicit Working_Folder(const std::string &path) : previous_(fs::current_path())
    {
        fs::current_path(path);
    }
    ~Working_Folder() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

struct Split_Case {
    const char *parameter;
    std::vector<std::string> expected;
};

TEST(StartProgram, ParametersArriveSplitAndAsPlainText)
{
    // Double quotes group text, including blanks, and may sit inside a word ("ab\"c d\"e" gives
    // abc de). A backslash stays literal and does not escape a quote, an unclosed quote runs to
    // the end, single quotes are plain characters, and "" gives one empty argument.
    const Split_Case cases[] = {
        {"", {}},
        {"COM3 FW", {"COM3", "FW"}},
        {"  a\t\tb  ", {"a", "b"}},
        {"\"/tmp/Plant A/bin/bank.bin\" FR", {"/tmp/Plant A/bin/bank.bin", "FR"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"ab\"c d\"e", {"abc de"}},
        {"\\\\.\\COM3 C:\\dir\\", {"\\\\.\\COM3", "C:\\dir\\"}},
        {"a\\\"b c\"", {"a\\b c"}},
        {"\"open to the end", {"open to the end"}},
        {"'single quoted'", {"'single", "quoted'"}},
        {"$(reboot) a;b `id` *|>x & $HOME", {"$(reboot)", "a;b", "`id`", "*|>x", "&", "$HOME"}},
        {"\"$(touch x)\" a&&b", {"$(touch x)", "a&&b"}},
    };
    TempDir dir;
    std::string script =
        Write_Script(dir, "record", "printf '%s\\0' \"$0\" \"$@\" > '" + dir.file("args") + "'\n");
    TempDir work;
    // The work folder is current, so any shell redirection or "touch x" would leave a file there,
    // which the last check rules out.
    Working_Folder in_work(work.path());
    for (const Split_Case &c : cases) {
        SCOPED_TRACE(c.parameter);
        EXPECT_EQ(Split_Command_Line(c.parameter), c.expected);

        // Without this the previous case's record would still be read if this start wrote nothing.
        fs::remove(dir.file("args"));
        Start_Program(script, c.parameter, 0);
        std::vector<std::string> expected{script};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Split_Nul(Read_All(dir.file("args"))), expected);
    }
    // No character reached a shell: nothing was redirected to or created as "x".
    EXPECT_TRUE(fs::is_empty(work.path()));
}

TEST(StartProgram, WaitsForTheProgramInTheCurrentFolderAndReapsIt)
{
    TempDir dir, work;
    std::string script = Write_Script(dir, "slow",
                                      "echo $$ > '" + dir.file("pid") +
                                          "'\n"
                                          "pwd > '" +
                                          dir.file("cwd") +
                                          "'\n"
                                          "sleep 1\n"
                                          ": > '" +
                                          dir.file("done") + "'\n");
    Working_Folder in_work(work.path());
    auto start = Clock::now();
    Start_Program(script, "", 0);
    // The script sleeps 1 s, so this only bounds how long a normal start may take.
    EXPECT_LT(Clock::now() - start, Returns_At_Once);

    // Returned only after the program's last step, and left no zombie behind.
    EXPECT_TRUE(fs::exists(dir.file("done")));
    // Compared in canonical form, so a temporary folder reached through a symbolic link still
    // matches.
    EXPECT_EQ(Read_All(dir.file("cwd")), fs::canonical(work.path()).string() + "\n");
    pid_t pid = std::stoi(Read_All(dir.file("pid")));
    // The script's $$ is the started process; 0 means it is not even a zombie any more.
    EXPECT_EQ(Process_State(pid), 0);
}

TEST(StartProgram, WindowsKeepRunningDuringTheWaitButNoInputReachesThem)
{
    TempDir dir;
    std::string done = dir.file("done");
    std::string script = Write_Script(dir, "slow", "sleep 1\n: > '" + done + "'\n");
    QPushButton button("Execute");
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

    bool timer_ran_during_wait = false;
    // Fires only if events are processed while Start_Program waits; "done" still missing proves
    // the wait was under way, and the click and key press are made then.
    QTimer::singleShot(100, [&] {
        timer_ran_during_wait = !fs::exists(done);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
    });
    Start_Program(script, "", 0);
    ASSERT_TRUE(fs::exists(done));
    EXPECT_TRUE(timer_ran_during_wait);
    // Input made during the wait is gone, not merely deferred.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "input reaches the window again after the wait";
}

TEST(StartProgram, ProgramThatCannotStartReturnsAtOnceWithTheReason)
{
    TempDir dir;
    // If this file were ever run, sleep 200 would break the 20 s bound below.
    Write_All(dir.file("not_executable"), "#!/bin/sh\nsleep 200\n");
    chmod(dir.file("not_executable").c_str(), 0644);
    // The errno values execve gives: a missing file and an empty path give ENOENT; a file without
    // execute permission and a directory give EACCES.
    const std::pair<std::string, int> programs[] = {{dir.file("missing"), ENOENT},
                                                    {dir.file("not_executable"), EACCES},
                                                    {dir.path(), EACCES},
                                                    {"", ENOENT}};
    for (const auto &[program, error] : programs) {
        SCOPED_TRACE(program);
        auto start = Clock::now();
        EXPECT_EQ(Start_Program(program, "a b", 0), error);
        EXPECT_LT(Clock::now() - start, Returns_At_Once);
    }
    // The result reports only whether the program started; the exit status 3 is not passed on.
    EXPECT_EQ(Start_Program(Write_Script(dir, "quick", "exit 3\n"), "", 0), 0)
        << "started, whatever it returned";
}

TEST(StartProgram, LeavesAProgramRunningAfterTheBoundAndReapsItWhenItEnds)
{
    TempDir dir;
    std::string stop = dir.file("stop");
    std::string pid_file = dir.file("pid");
    // The id file appears whole (renamed into place), so it is never read half written.
    std::string script =
        Write_Script(dir, "long",
                     "echo $$ > '" + pid_file + ".tmp' && mv '" + pid_file + ".tmp' '" + pid_file +
                         "'\n"
                         "while [ ! -e '" +
                         stop + "' ]; do sleep 0.05; done\n");
    // Whatever fails below, the program is told to stop and, if still there, killed.
    struct Ender {
        std::string stop;
        pid_t pid = 0;
        ~Ender()
        {
            Write_All(stop, "");
            if (pid > 0 && Process_State(pid) != 0)
                kill(pid, SIGKILL);
        }
    } ender{stop};

    auto start = Clock::now();
    // The program loops until "stop" exists, so it can only return because of the 300 ms bound.
    Start_Program(script, "", 0, 300ms);
    EXPECT_LT(Clock::now() - start, Returns_At_Once);

    // On a loaded machine the program may not have got as far as its id within the bound.
    auto end = Clock::now() + 20s;
    while (!fs::exists(pid_file) && Clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(pid_file));
    pid_t pid = std::stoi(Read_All(pid_file));
    // Set only now, so the destructor never kills an id read before the file was whole.
    ender.pid = pid;

    char state = Process_State(pid);
    // Still running (not a zombie) after Start_Program has returned.
    EXPECT_TRUE(state != 0 && state != 'Z') << "state " << state;
    Write_All(stop, "");
    // The stop file ends the loop; the program must then be reaped even though Start_Program
    // returned long ago.
    EXPECT_TRUE(Wait_Gone(pid, 20s)) << "the ended program stayed a zombie";
}

TEST(StartProgram, RecorderReplacesTheStarterWhileInScope)
{
    TempDir dir;
    std::string script = Write_Script(dir, "touch", ": > '" + dir.file("ran") + "'\n");
    struct Call {
        std::string program, parameter;
        int tipo;
    };
    std::vector<Call> outer, inner;
    {
        // a takes every start in its scope; the nested b takes them while b lives, and a takes
        // them again after b ends.
        Scoped_Program_Starter a([&](const std::string &p, const std::string &q, int t) {
            outer.push_back({p, q, t});
        });
        Start_Program(script, "\"x y\" z", 0);
        {
            Scoped_Program_Starter b([&](const std::string &p, const std::string &q, int t) {
                inner.push_back({p, q, t});
            });
            Start_Program(script, "second", 1);
        }
        Start_Program(script, "third", 0);
    }
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0].program, script);
    EXPECT_EQ(outer[0].parameter, "\"x y\" z");
    EXPECT_EQ(outer[1].parameter, "third");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].parameter, "second");
    EXPECT_EQ(inner[0].tipo, 1);
    // None of the recorded calls ran the script.
    EXPECT_FALSE(fs::exists(dir.file("ran")));

    // With both recorders gone, the script really runs.
    Start_Program(script, "", 0);
    EXPECT_TRUE(fs::exists(dir.file("ran")));
}

} // namespace
