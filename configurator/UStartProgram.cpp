#include "UStartProgram.h"

#include "Deadline.h"
#include "InputBlocker.h"
#include "Uninterrupted.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

// True once the child has ended (or was already collected elsewhere).
bool Has_Ended(pid_t pid)
{
    pid_t r = Uninterrupted([pid] { return waitpid(pid, nullptr, WNOHANG); });
    return r == pid || r < 0;
}

void Sweep_Orphans()
{
    std::lock_guard<std::mutex> lock(Orphans_Lock);
    std::erase_if(Orphans, Has_Ended);
}

// The program outlived the wait but keeps running as the user's window; a
// blocking waitpid on its own thread collects its exit status whenever it
// ends, so it never stays a zombie and no SIGCHLD handler is needed.
void Reap_Later(pid_t pid)
{
    try {
        std::thread([pid] { Uninterrupted([pid] { return waitpid(pid, nullptr, 0); }); }).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(Orphans_Lock);
        Orphans.push_back(pid);
    }
}

// Spawns argv[0] with the arguments; the child gets default signal handling
// and an empty signal mask whatever this process has set. Returns 0 with the
// child's id in pid, or the error number when it could not be started (a
// missing or non-executable file).
int Spawn(const std::vector<std::string> &args, pid_t &pid)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (int rc = posix_spawnattr_init(&attr); rc != 0)
        return rc;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// Waits in a local event loop: windows keep painting and the desktop keeps
// getting answers, so a minute-long update never looks like a hang.
bool Wait_With_Events(pid_t pid, const Deadline &deadline)
{
    Input_Blocker blocker;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(Start_Program_Poll_Interval_Ms);
    bool ended = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        ended = Has_Ended(pid);
        if (ended || deadline.expired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    // The loop also ends when the application quits: look once more.
    return ended || Has_Ended(pid);
}

bool Wait_Sleeping(pid_t pid, const Deadline &deadline)
{
    for (;;) {
        if (Has_Ended(pid))
            return true;
        if (deadline.expired())
            return false;
        std::this_thread::sleep_for(Start_Program_Poll_Interval_Ms);
    }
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

int Start_Program(const std::string &NomeSW, const std::string &Parameter, int tipo,
                  std::chrono::milliseconds wait_limit)
{
    if (Installed_Starter()) {
        Installed_Starter()(NomeSW, Parameter, tipo);
        return 0;
    }
    Sweep_Orphans();

    std::vector<std::string> args{NomeSW};
    for (std::string &a : Split_Command_Line(Parameter))
        args.push_back(std::move(a));
    pid_t pid = -1;
    if (int error = Spawn(args, pid); error != 0)
        return error;

    Deadline deadline(wait_limit);
    bool ended =
        QCoreApplication::instance() ? Wait_With_Events(pid, deadline) : Wait_Sleeping(pid, deadline);
    if (!ended)
        Reap_Later(pid);
    return 0;
}

Scoped_Program_Starter::Scoped_Program_Starter(Program_Starter starter)
    : Scoped_Override(Installed_Starter(), std::move(starter))
{
}
