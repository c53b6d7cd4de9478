#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// The serial component's lock around one transfer: a mutex whose acquisition
// can be bounded by a time-out. (Built on a condition variable rather than
// std::timed_mutex so thread checkers follow it.)
class Transfer_Lock
{
  public:
    void lock()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        freed_.wait(guard, [this] { return !busy_; });
        busy_ = true;
    }

    bool try_lock_for(std::chrono::milliseconds budget)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!freed_.wait_for(guard, budget, [this] { return !busy_; }))
            return false;
        busy_ = true;
        return true;
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            busy_ = false;
        }
        freed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool busy_ = false;
};
