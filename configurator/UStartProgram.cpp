#include "UStartProgram.h"

#include "Deadline.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace
{

Program_Starter &Installed_Starter()
{
    static Program_Starter starter;
    return starter;
}

// Children whose waiter thread could not be created; swept on every start.
std::mutex Orphans_Lock;
std::vector<pid_t> Orphans;

void Sweep_Orphans()
{
    std::lock_guard<std::mutex> lock(Orphans_Lock);
    std::erase_if(Orphans, [](pid_t pid) {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        return r == pid || (r < 0 && errno != EINTR);
    });
}

// The program outlived the wait but keeps running as the user's window; a
// blocking waitpid on its own thread collects its exit status whenever it
// ends, so it never stays a zombie and no SIGCHLD handler is needed.
void Reap_Later(pid_t pid)
{
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(Orphans_Lock);
        Orphans.push_back(pid);
    }
}

// Spawns argv[0] with the arguments; the child gets default signal handling
// and an empty signal mask whatever this process has set. Returns the child's
// id, or -1 when it could not be started (a missing or non-executable file).
pid_t Spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

} // namespace

std::vector<std::string> Split_Command_Line(std::string_view text)
{
    std::vector<std::string> args;
    std::string current;
    bool started = false; // a quote alone starts a parameter, even an empty one
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (started)
                args.push_back(std::move(current));
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        args.push_back(std::move(current));
    return args;
}

void Start_Program(const std::string &NomeSW, const std::string &Parameter, int tipo,
                   std::chrono::milliseconds wait_limit)
{
    if (Installed_Starter()) {
        Installed_Starter()(NomeSW, Parameter, tipo);
        return;
    }
    Sweep_Orphans();

    std::vector<std::string> args{NomeSW};
    for (std::string &a : Split_Command_Line(Parameter))
        args.push_back(std::move(a));
    pid_t pid = Spawn(args);
    if (pid < 0)
        return;

    Deadline deadline(wait_limit);
    for (;;) {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        // Ended, or already collected elsewhere (SIGCHLD ignored): done.
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        if (deadline.expired()) {
            Reap_Later(pid);
            return;
        }
        std::this_thread::sleep_for(Start_Program_Poll_Interval_Ms);
    }
}

Scoped_Program_Starter::Scoped_Program_Starter(Program_Starter starter)
    : Scoped_Override(Installed_Starter(), std::move(starter))
{
}
