/*
 * Estimates the remaining transfer time by scaling the elapsed time by addresses left over
 * addresses done, and formats that estimate as minutes and seconds.
 */
#include "TimeLeft.h"

#include <cstdio>

std::optional<std::chrono::milliseconds> Time_Left::Left(const Link_View &view, Time now) const
{
    const uint64_t done = view.Current_Address - view.Start_Address;
    const uint64_t span = view.End_Address - view.Start_Address;
    if (done == 0 || span == 0 || now < start_)
        return std::nullopt;
    if (done >= span)
        return std::chrono::milliseconds(0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
    // Example: 20 s elapsed with 256 of 1024 bytes done gives 20000 * 768 / 256 = 60000 ms.
    return std::chrono::milliseconds(static_cast<int64_t>(elapsed.count() * (span - done) / done));
}

std::string Time_Left_Text(std::chrono::milliseconds left)
{
    const long long seconds = (left.count() + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld left", seconds / 60, seconds % 60);
    return text;
}
