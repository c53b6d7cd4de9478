#pragma once
// How long the transfer under way still takes. The line speed is fixed, so
// the rate of the part done holds for the rest: time so far x part left /
// part done. Plain arithmetic on a clock the caller gives.
#include <chrono>
#include <optional>
#include <string>

#include "LinkControl.h"

class Time_Left
{
  public:
    using Time = std::chrono::steady_clock::time_point;

    // The transfer began at now.
    void Start(Time now) { start_ = now; }
    // Milliseconds left; nothing before the first block is done.
    std::optional<std::chrono::milliseconds> Left(const Link_View &view, Time now) const;

  private:
    Time start_{};
};

// "1:12 left": minutes and seconds, rounded up, so it reaches 0:00 only at the end.
std::string Time_Left_Text(std::chrono::milliseconds left);
