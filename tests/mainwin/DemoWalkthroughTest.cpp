// The headless demo: the walk-through program drives the configurator's
// windows in a demo folder, the real updater writes the simulated device.
#include "BootSimulator.h"
#include "MemoryMap.h"
#include "ProgramFolder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Runs the walkthrough program end to end against a simulated device. The test builds a demo
// program folder holding the updater, the language files and a firmware image, and links COM port
// 1 to the boot simulator's pseudo-terminal. It then spawns walkthrough under a time limit and
// checks its exit status, the updater's summary line and a PNG for each listed window. Finally it
// checks that the simulator's firmware memory equals the image byte for byte. Run_Program launches
// a child with its output redirected and polls it until it exits or its limit passes.
extern char **environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exit status of program, or -1 when it had to be killed after limit.
int Run_Program(const std::vector<std::string> &args, const std::string &out, std::chrono::seconds limit)
{
    // argv holds pointers into the strings of args, so args must outlive the spawn; the trailing
    // nullptr ends the list as exec requires.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stdout is opened on out first and stderr is then made a copy of it, so both streams land
    // interleaved in the one file the test reads.
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs, so polling every 50 ms lets the
    // deadline be checked instead of blocking forever.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            // The blocking waitpid after SIGKILL reaps the killed child, so no zombie is left
            // behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    // A child ended by a signal also gives -1, the same value as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoWalkthrough, Updates_The_Simulated_Device_And_Saves_A_Picture_Of_Each_Window)
{
    TempDir dir;
    const std::string demo = dir.file("demo");
    fs::create_directories(demo + "/MASTER");
    Install_Updater(demo);
    fs::copy(std::string(BIN_DIR) + "/LANGUAGE", demo + "/LANGUAGE", fs::copy_options::recursive);
    const std::string image = std::string(BIN_DIR) + "/../demo-data/sim40915_small.sim";
    fs::copy_file(image, demo + "/MASTER/sim40915.sim");
    bootsim::Boot_Simulator sim;
    // The simulator's pseudo-terminal becomes COM port 1 of the demo folder, the port named by
    // --port COM1 below.
    Link_Com_Port(demo, 1, sim.Start_Pty());

    const std::string out = dir.file("out");
    int status = Run_Program({std::string(BIN_DIR) + "/walkthrough", "--program-dir", demo, "--port", "COM1",
                              "--shots", dir.path()},
                             out, 120s);
    const std::string text = Read_All(out);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("updater: INIT: OK | FIRMWARE: OK | PROJECT: OK\n"), std::string::npos) << text;
    // Only these seven names are checked. Each picture must exist, exceed 1000 bytes, and have its
    // path printed after "picture: ".
    for (const char *shot :
         {"01-main-window", "02-set-communication", "03-serial-update-page-1", "04-serial-update-page-2",
          "06-updater-window", "07-options-language", "09-about"}) {
        const std::string path = dir.file(std::string(shot) + ".png");
        EXPECT_TRUE(fs::exists(path) && fs::file_size(path) > 1000) << path;
        EXPECT_NE(text.find("picture: " + path), std::string::npos) << shot;
    }
    const std::string firmware = Read_All(image);
    // Reads back exactly firmware.size() bytes from where Prog_Firmware starts, so the comparison
    // proves that the whole image was written.
    std::vector<uint8_t> m =
        sim.Read_Memory(Prog_Firmware.mem_type, Prog_Firmware.first, static_cast<uint32_t>(firmware.size()));
    EXPECT_EQ(std::string(m.begin(), m.end()), firmware);
}

} // namespace
