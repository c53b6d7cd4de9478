// The bootsim program as a separate process, as the demo and end-to-end tests use it.
#include "PtyPeer.h"
#include "TempDir.h"

#include "Deadline.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment explicitly; environ is the POSIX global holding this process's
// own environment.
extern char **environ;

namespace
{

using namespace std::chrono_literals;

// One bootsim process; killed and reaped by the destructor if still running.
class Sim_Process
{
  public:
    // Starts BIN_DIR/bootsim with args, with its standard output going to a pipe whose read end is
    // kept in out_.
    explicit Sim_Process(std::vector<std::string> args)
    {
        args.insert(args.begin(), std::string(BIN_DIR) + "/bootsim");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // In the child, the pipe's write end becomes descriptor 1, and the read end is closed so
        // that the child holds no reader of its own output.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // The parent closed its write end just above, so the pipe reports end of file once the
        // child's copy closes.
        out_ = out[0];
        if (rc != 0)
            throw std::runtime_error("cannot start " + args[0]);
    }
    ~Sim_Process()
    {
        // A process still running is killed and reaped. Wait sets pid_ to -1 once it has reaped
        // the process, which skips this step.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // Everything the process writes until count lines or the time-out.
    std::string Read_Lines(int count, std::chrono::milliseconds timeout = 20s)
    {
        // Output accumulates in out_text_ across calls, so count is the total number of lines seen
        // since start, and the whole text is returned each time.
        Deadline d(timeout);
        while (std::count(out_text_.begin(), out_text_.end(), '\n') < count && !d.expired()) {
            pollfd p{out_, POLLIN, 0};
            // poll gets the remaining time; a time-out or an interrupted poll only rechecks the
            // deadline.
            if (::poll(&p, 1, d.remaining_ms()) <= 0)
                continue;
            char buf[256];
            ssize_t n = ::read(out_, buf, sizeof buf);
            // End of file or an error stops reading early, as happens after the process exits.
            if (n <= 0)
                break;
            out_text_.append(buf, static_cast<std::size_t>(n));
        }
        return out_text_;
    }

    // Waits for the end, at most timeout; -1 when it did not end.
    int Wait(std::chrono::milliseconds timeout = 20s)
    {
        Deadline d(timeout);
        while (!d.expired()) {
            int status = 0;
            // Polls every 10 ms with WNOHANG. A normal exit gives its status, and a death by
            // signal gives 128 plus the signal number, for example 137 for SIGKILL.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void Signal(int sig) { ::kill(pid_, sig); }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string out_text_;
};

// --help must exit 0 and mention every listed option. Each bad argument set must exit 2, including
// values rejected by the option parsers, such as --drop 0 and --ack with an unknown escape.
TEST(SimProcess, HelpAndUsageErrors)
{
    Sim_Process help({"--help"});
    // 1000 lines is more than the help prints, so this reads until the process closes its output
    // or 10 seconds pass.
    std::string text = help.Read_Lines(1000, 10s);
    EXPECT_EQ(help.Wait(), 0);
    for (const char *opt :
         {"--device", "--baud", "--drop", "--corrupt", "--late", "--lower", "--line-breaks", "--extra",
          "--change", "--save-program", "--load-external", "--ack", "--ack-pieces"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;

    for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus", "1"},
                                         {"--drop", "0"},
                                         {"--baud", "fast"},
                                         {"--late", "3"},
                                         {"--ack", "\\q"},
                                         {"--ack-pieces", "3"}}) {
        Sim_Process p(bad);
        EXPECT_EQ(p.Wait(), 2) << bad[0];
    }
}

TEST(SimProcess, ServesLinksSavesAndReports)
{
    TempDir dir;
    // The first output line is the pty path, and --link makes a symbolic link to it. The test
    // speaks over the link, ends the process with SIGTERM, then checks the printed counters, the
    // saved program image and that the link is gone.
    std::string link = dir.file("dosdevices/com3");
    Sim_Process p(
        {"--link", link, "--save-program", dir.file("prog.bin"), "--corrupt", "2", "--max-seconds", "120"});
    std::string first = p.Read_Lines(1);
    ASSERT_FALSE(first.empty());
    std::string path = first.substr(0, first.find('\n'));
    EXPECT_EQ(std::filesystem::read_symlink(link), path);
    {
        Pty_Peer peer(link);
        std::string block(128, '\x5A');
        // The reply to the write is the 9-character acknowledgement: carriage return, line feed,
        // >O.K., carriage return, line feed.
        EXPECT_EQ(peer.Exchange("00004000020080" + Reply_For(block) + "\r", 9), "\r\n>O.K.\r\n");
        std::string r = peer.Exchange("00004000030080\r", 258);
        EXPECT_EQ(r.substr(0, 256), Reply_For(block).substr(0, 256));
        // --corrupt 2 hits the second frame, and its 256 data digits still match.
        EXPECT_NE(r, Reply_For(block)); // frame 2: checksum corrupted
    }
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    // The count includes the path line already read, so 2 means one more line.
    std::string out = p.Read_Lines(2);
    EXPECT_NE(out.find("frames=2 reads=1 writes=1 erases=0 malformed=0"), std::string::npos) << out;
    EXPECT_NE(out.find("faults_injected=1"), std::string::npos) << out;
    std::string image = Read_All(dir.file("prog.bin"));
    // 0x40000 is the full program memory, and the block written at 0x4000 sits at that file
    // offset.
    ASSERT_EQ(image.size(), 0x40000u);
    EXPECT_EQ(image.substr(0x4000, 128), std::string(128, '\x5A'));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimProcess, LoadsMemoryAndEndsByItself)
{
    TempDir dir;
    // External memory is filled from the file's start and the rest reads 0xFF; with --protection 0
    // the protection word reads as zeros.
    Write_All(dir.file("ext.bin"), "\x01\x02");
    Sim_Process p({"--load-external", dir.file("ext.bin"), "--protection", "0", "--max-seconds", "120"});
    std::string first = p.Read_Lines(1);
    std::string path = first.substr(0, first.find('\n'));
    {
        Pty_Peer peer(path);
        std::string expect = std::string("\x01\x02", 2) + std::string(126, '\xFF');
        EXPECT_EQ(peer.Exchange("01000000030080\r", 258), Reply_For(expect));
        // The first 10 characters are the four zero bytes of the protection word and the erased
        // byte after it.
        EXPECT_EQ(peer.Exchange("0003F000030080\r", 258).substr(0, 10), "00000000FF");
    }
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(), 0);

    // The process ends by itself after one second with status 0 and reports frames=0.
    Sim_Process timed({"--max-seconds", "1"});
    EXPECT_EQ(timed.Wait(), 0);
    EXPECT_NE(timed.Read_Lines(2).find("frames=0"), std::string::npos);

    Sim_Process missing({"--load-program", dir.file("missing.bin")});
    // A missing load file gives exit status 1, unlike the usage errors' 2.
    EXPECT_EQ(missing.Wait(), 1);
}

} // namespace
