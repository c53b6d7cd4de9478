#pragma once
// The protection check that gates every device operation: a protection read,
// then the verdict on the word the device gave.
//
// The verdict is taken once the read has ended, not at a fixed moment: a
// reply that arrives a little late (a loaded machine, a USB serial adapter's
// latency) still counts, and a port that stays silent fails because the read
// ends with its error flag set, not because of a race with the clock.
#include <chrono>
#include <optional>

#include "LinkControl.h"

class Protection_Check
{
  public:
    using Time = std::chrono::steady_clock::time_point;
    using Delay = std::chrono::milliseconds;

    static constexpr Delay First_Look{50};    // the reply itself takes about 23 ms at 115200 baud
    static constexpr Delay Poll{10};          // then looked at this often
    static constexpr Delay Reply_Bound{2000}; // a read still running after this fails

    // Requests the protection read. A busy link refuses it; the verdict then
    // judges the value the link keeps from its last protection read.
    void Start(Link_Control &link, Time now);

    // nullopt while the read runs and the bound has not passed: look again
    // after Poll. Otherwise the verdict: the read ended without error (or was
    // refused) and the word is Expected_Protection or 0.
    std::optional<bool> Verdict(const Link_Control &link, Time now) const;

  private:
    bool started_ = false;
    Time deadline_{};
};
