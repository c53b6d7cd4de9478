/*
 * Starts the updater as a child process and collects its standard output and error for end-to-end
 * tests. The constructor runs the program through posix_spawn on the offscreen platform, with both
 * streams sent into pipes. Pump is the single place that reads the pipes: it appends to out_text_
 * or err_ and records in last_read_ how much it took. Lines, Wait_For_Line, Wait_For_Error and
 * Wait all call Pump, so the pipes keep draining whichever of them a test calls. Wait and the
 * destructor reap the child; once reaped, pid_ is -1, which stops Signal, Running and the
 * destructor from touching it again.
 */
#include "UpdaterProcess.h"

#include "Deadline.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

Updater_Process::Updater_Process(const std::string &program, const std::vector<std::string> &args,
                                 const std::string &cwd)
{
    // argv[0] is the program path itself. The strings stay in argv_text while argv points into
    // them, up to the spawn.
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The offscreen platform goes first, and any inherited QT_QPA_PLATFORM is dropped. 16 is the
    // length of "QT_QPA_PLATFORM=".
    std::vector<std::string> env_text{"QT_QPA_PLATFORM=offscreen"};
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env_text.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // With O_CLOEXEC, the pipe ends do not stay open in the child; only the duplicates on
    // descriptors 1 and 2 survive the spawn.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // The child starts with the default action for SIGPIPE whatever the test
    // runner ignores, as it does when started from a shell.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns an error number instead of setting errno, which is why rc is passed to
    // strerror.
    int rc = posix_spawn(&pid_, program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the read ends. With its write ends closed above, a read sees end of
    // file once the child side closes.
    out_ = out[0];
    err_fd_ = err[0];
    if (rc != 0) {
        // pid_ goes back to -1 so the destructor does not kill anything; it still closes the two
        // read ends.
        pid_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
}

Updater_Process::~Updater_Process()
{
    // Kills only a child that has not been reaped, then waits for it so that no zombie is left
    // behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_fd_);
}

bool Updater_Process::Pump(int wait_ms)
{
    // Cleared on each call, so Lines can tell whether this call took any bytes.
    last_read_ = 0;
    pollfd p[2] = {{out_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int n = ::poll(p, 2, wait_ms);
    // Both a time-out and a poll error count as still open; nothing was read.
    if (n <= 0)
        return true;
    bool open = false;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        // A pipe with nothing to report counts as open. This includes a closed output with fd -1,
        // which poll passes over.
        if (p[i].revents == 0) {
            open = true;
            continue;
        }
        // At most one read per pipe per call. A read of 0 bytes at end of file leaves open
        // unchanged, so once both pipes reach end of file the result is false.
        ssize_t got = ::read(p[i].fd, buf, sizeof buf);
        if (got > 0) {
            (i == 0 ? out_text_ : err_).append(buf, static_cast<std::size_t>(got));
            last_read_ += static_cast<std::size_t>(got);
            open = true;
        }
    }
    return open;
}

std::vector<std::string> Updater_Process::Lines()
{
    // Drains whatever is already waiting, stopping at the first call that takes nothing, or once
    // both pipes are closed.
    while (Pump(0) && last_read_ > 0) {
    }
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    // Only text ended by a newline counts: "a\nb\nc" gives "a" and "b", while "c" waits for its
    // newline.
    while ((end = out_text_.find('\n', start)) != std::string::npos) {
        lines.push_back(out_text_.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool Updater_Process::Wait_For_Line(const std::string &line, std::chrono::milliseconds timeout)
{
    Deadline d(timeout);
    for (;;) {
        std::vector<std::string> lines = Lines();
        if (std::find(lines.begin(), lines.end(), line) != lines.end())
            return true;
        // Each poll waits at most 100 ms, so the deadline is checked often. When both pipes close,
        // the loop stops and the last collected lines decide the result.
        if (d.expired() || !Pump(std::min(d.remaining_ms(), 100)))
            return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
}

bool Updater_Process::Wait_For_Error(const std::string &text, std::chrono::milliseconds timeout)
{
    Deadline d(timeout);
    // Looks for a substring anywhere in standard error, not for a whole line.
    while (err_.find(text) == std::string::npos) {
        if (d.expired() || !Pump(std::min(d.remaining_ms(), 100)))
            return err_.find(text) != std::string::npos;
    }
    return true;
}

void Updater_Process::Close_Output()
{
    ::close(out_);
    out_ = -1; // poll() passes over a negative descriptor
}

void Updater_Process::Signal(int sig)
{
    if (pid_ > 0)
        ::kill(pid_, sig);
}

int Updater_Process::Wait(std::chrono::milliseconds timeout)
{
    Deadline d(timeout);
    while (pid_ > 0) {
        int status = 0;
        // WNOHANG lets the loop keep draining the pipes while the child runs.
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            Pump(0);
            // An exit with status 3 gives 3; a kill by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (d.expired())
            return -1;
        Pump(20); // keeps the pipes drained so the child never blocks on output
    }
    // Also reached when the child was already reaped, so a second Wait returns -1 straight away.
    return -1;
}
