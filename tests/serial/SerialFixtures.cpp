/*
 * Provides the fixtures for the serial tests: a pseudo-terminal pair, COM links under dosdevices,
 * a polling wait and a job queue that plays a main thread. The pty master is made non-blocking, so
 * Write_Master and Read_Master loop with poll under a Deadline and cannot hang. The queue shares
 * jobs_, guarded by mutex_: the dispatcher pushes jobs from any thread and signals queued_, and
 * the test thread runs them through Run_Until or Run_All.
 */
#include "SerialFixtures.h"

#include "Deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

Pty_Pair::Pty_Pair()
{
    // Zeroed so the path openpty writes here is terminated.
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    slave_path_ = name;
    // Without O_NONBLOCK a read or write on the master could block past every budget.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty_Pair::~Pty_Pair()
{
    // Copying is deleted, so each descriptor is closed exactly once.
    close(slave_);
    close(master_);
}

void Pty_Pair::Write_Master(const std::string &bytes)
{
    Deadline deadline{std::chrono::milliseconds(Wait_Budget_Ms)};
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A zero result, EAGAIN or EINTR is no failure: the loop waits for room and tries again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "write to pty master");
        if (deadline.expired())
            throw std::runtime_error("pty master did not take the data in time");
        pollfd p{master_, POLLOUT, 0};
        // The poll result is ignored, because the loop checks the deadline and retries the write
        // itself.
        poll(&p, 1, deadline.remaining_ms());
    }
}

std::string Pty_Pair::Read_Master(size_t count, int budget_ms)
{
    Deadline deadline{std::chrono::milliseconds(budget_ms)};
    std::string data;
    char buffer[4096];
    // Returns fewer than count bytes when the budget runs out; for example, Read_Master(1, 200)
    // returns "" if nothing arrives.
    while (data.size() < count && !deadline.expired()) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, deadline.remaining_ms()) <= 0)
            continue;
        // Capped at the bytes still missing, so the result never holds more than count.
        ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - data.size()));
        if (n > 0)
            data.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return data;
}

void Link_Com(const std::string &program_dir, int n, const std::string &target)
{
    std::filesystem::create_directories(program_dir + "/dosdevices");
    std::filesystem::create_symlink(target, program_dir + "/dosdevices/com" + std::to_string(n));
}

bool Wait_For(const std::function<bool()> &condition, int budget_ms)
{
    Deadline deadline{std::chrono::milliseconds(budget_ms)};
    while (!condition()) {
        // Checks once more after expiry, so a condition that became true during the last sleep
        // still counts.
        if (deadline.expired())
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TCommDispatcher Job_Queue::Dispatcher()
{
    // Captures this, so the queue must outlive the dispatcher and every thread that calls it.
    return [this](std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.notify_all();
    };
}

size_t Job_Queue::Size()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

bool Job_Queue::Run_Until(const std::function<bool()> &done, int budget_ms)
{
    Deadline deadline{std::chrono::milliseconds(budget_ms)};
    while (!done() && !deadline.expired()) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The 50 ms cap makes the loop recheck done() even when no job arrives.
            queued_.wait_for(lock, std::chrono::milliseconds(std::min(50, deadline.remaining_ms())),
                             [this] { return !jobs_.empty(); });
            if (jobs_.empty())
                continue;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so a job may queue further jobs through the dispatcher without
        // deadlock.
        job();
    }
    return done();
}

void Job_Queue::Run_All()
{
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap takes a snapshot: jobs queued while these run wait for the next call.
        jobs.swap(jobs_);
    }
    for (auto &job : jobs)
        job();
}
