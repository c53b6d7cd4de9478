// Hostile things in the place of a configuration's ParGen.xml: each ends in a
// message naming the file, the program goes on, and the earlier images stay.
#include "MainWinFixture.h"

#include "GuardedApplication.h"
#include "ULanguage.h"
#include "UOpenConf.h"
#include "UVelunorFirmWareForm.h"
#include "XmlFile.h"

#include <QPushButton>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here because posix_spawn below hands this process's environment to each spawned
// program, and the standard headers need not declare it.
extern char **environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each case puts something unreadable at the open configuration's parameter file path, then
// presses Set Communication and then Update Device. Each press must end in exactly one message
// naming the path and the reason, open no dialog, and return quickly. Afterwards bank.bin must
// still hold its earlier content and no bank_K.bin may appear.
TEST_F(MainWin_Test, A_Hostile_Parameter_File_Is_Reported_And_Changes_Nothing)
{
    auto w = Start_Window();
    Make_Conf_Folder("Line1");
    ASSERT_TRUE(Open_Configuration("Line1"));
    // The parameter file path of the configuration just opened; every case rebuilds something
    // different at this path.
    const std::string pargen = App.ParGen_File;
    const std::string bin = Projects() + "/Line1/bin";
    fs::create_directories(bin);
    // Known content in the bin folder, compared after every case to show that neither step
    // overwrote it.
    Write_All(bin + "/bank.bin", "earlier");

    struct Case {
        const char *name;
        std::function<void()> make;
        const char *reason;
    };
    const Case cases[] = {
        {"huge sparse file",
         [&] {
             Write_All(pargen, "<Par_Gen><Device_Type>0</Device_Type></Par_Gen>");
             // Extending the small XML to 2 GiB (2 * 1024 * 1024 * 1024 = 2147483648 bytes) writes
             // no data, so the file takes almost no disk space. A reader that loaded it whole
             // would still take far longer than the 5 s allowed below.
             ASSERT_EQ(::truncate(pargen.c_str(), 2LL * 1024 * 1024 * 1024), 0);
         },
         "larger than 65536 bytes"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(pargen.c_str(), 0644), 0); }, "not a regular file"},
        {"folder", [&] { fs::create_directories(pargen); }, "Is a directory"},
        {"link loop", [&] { ASSERT_EQ(::symlink(pargen.c_str(), pargen.c_str()), 0); }, "Too many levels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file, FIFO, folder or link left by the previous case; mkfifo and symlink fail
        // when the path already exists.
        fs::remove_all(pargen);
        c.make();
        for (QPushButton *step : {w->Btn_Prm_Gen, w->Btn_CreateBin}) {
            messages.clear();
            // Any dialog a step opens is rejected so the test cannot block; ran() then reports
            // that it opened.
            On_Modal unexpected([](QDialog *d) { d->reject(); });
            auto start = std::chrono::steady_clock::now();
            step->click();
            // A FIFO with no writer would block a read-only open, and the sparse file would take
            // long to read, so a quick return shows no content was read.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "nothing of the file was read";
            EXPECT_FALSE(unexpected.ran()) << "opened " << unexpected.dialog_class().toStdString();
            ASSERT_EQ(messages.size(), 1) << step->text().toStdString();
            EXPECT_TRUE(messages[0].contains(QString::fromStdString(pargen))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(c.reason)) << messages[0].toStdString();
        }
        EXPECT_EQ(Read_All(bin + "/bank.bin"), "earlier");
        EXPECT_FALSE(fs::exists(bin + "/bank_K.bin"));
    }
}

// Failure_Text turns a caught exception into the text shown to the user. bad_alloc gets a fixed
// memory text, a File_Error keeps its own message unchanged, and anything else (here an int) gets
// a generic text.
TEST(Failure, Texts_Say_What_Failed_In_Plain_Words)
{
    EXPECT_EQ(Failure_Text(std::make_exception_ptr(std::bad_alloc())), "There was not enough memory for it.");
    EXPECT_EQ(Failure_Text(std::make_exception_ptr(File_Error("/p", "/p: cannot read file: x"))),
              "/p: cannot read file: x");
    EXPECT_EQ(Failure_Text(std::make_exception_ptr(42)), "An unknown error occurred.");
}

// Signals a process ignores, from /proc.
unsigned long long Ignored_Signals(pid_t pid)
{
    // The status file's SigIgn line holds a hexadecimal mask in which bit n-1 stands for signal n.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigIgn:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    // 0, meaning no signals ignored, when the file cannot be read or has no such line, for example
    // after the process has exited.
    return 0;
}

// Both programs ignore SIGXFSZ, so a write past the file-size limit fails like
// any other write error instead of killing them.
TEST(Failure, Both_Programs_Ignore_The_File_Size_Signal)
{
    TempDir dir;
    for (const char *program : {"Velunor_MBus_Slave_Serial", "Ser_40915_Update"}) {
        SCOPED_TRACE(program);
        const std::string copy = dir.file(program);
        fs::copy_file(std::string(BIN_DIR) + "/" + program, copy, fs::copy_options::overwrite_existing);
        char *argv[] = {const_cast<char *>(copy.c_str()), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The programs' stderr goes to /dev/null so their output stays out of the test log.
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, copy.c_str(), &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // The mask bit for SIGXFSZ, one below the signal number, as in the status file.
        const unsigned long long xfsz = 1ULL << (SIGXFSZ - 1);
        auto end = std::chrono::steady_clock::now() + 30s;
        // Polls every 20 ms for up to 30 s, because right after the spawn the mask can still be
        // the one the process inherited, before the program sets its own disposition.
        while (!(Ignored_Signals(pid) & xfsz) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(Ignored_Signals(pid) & xfsz);
        // SIGKILL cannot be ignored; waitpid then reaps the child so no zombie is left.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

} // namespace
