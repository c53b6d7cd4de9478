#pragma once
#include <chrono>

// A point on the monotonic clock by which a wait must end. Every bounded wait
// in both programs is written with one of these, so time-outs never depend on
// the wall clock.
class Deadline
{
  public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::chrono::milliseconds budget) : end_(Clock::now() + budget) {}

    bool expired() const { return Clock::now() >= end_; }

    // Milliseconds left, never negative; suitable as a poll() time-out.
    int remaining_ms() const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

  private:
    Clock::time_point end_;
};
