#pragma once
// Pseudo-terminal pairs, COM links and a main-thread job queue for the serial
// tests. Nothing here touches a real serial device.
#include "CommTypes.h"
#include "TempDir.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// Generous bound for anything a test waits for; never a timing assertion.
inline constexpr int Wait_Budget_Ms = 20000;

// An openpty pair. The test speaks on the master side; the component opens
// the slave by its path. The slave descriptor stays open for tcgetattr.
class Pty_Pair
{
  public:
    Pty_Pair();
    ~Pty_Pair();
    Pty_Pair(const Pty_Pair &) = delete;
    Pty_Pair &operator=(const Pty_Pair &) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string &slave_path() const { return slave_path_; }

    void Write_Master(const std::string &bytes);
    // Reads from the master until count bytes arrived or the budget ran out.
    std::string Read_Master(size_t count, int budget_ms = Wait_Budget_Ms);

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

// Makes program_dir/dosdevices/com<n> a symbolic link to target.
void Link_Com(const std::string &program_dir, int n, const std::string &target);

// Polls condition until true or the budget is spent; returns the last result.
bool Wait_For(const std::function<bool()> &condition, int budget_ms = Wait_Budget_Ms);

// Stands in for a main thread's event queue: the dispatcher queues jobs, the
// test thread runs them when it chooses (or never, to play a busy thread).
class Job_Queue
{
  public:
    TCommDispatcher Dispatcher();
    size_t Size();
    // Runs queued jobs on the calling thread until done() holds or the
    // budget is spent; returns done().
    bool Run_Until(const std::function<bool()> &done, int budget_ms = Wait_Budget_Ms);
    // Runs every job queued now.
    void Run_All();

  private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> jobs_;
};
