/*
 * Requests a protection read, then judges the device's protection word once the link is idle
 * again, or fails once the reply bound has passed.
 */
#include "ProtectionCheck.h"

void Protection_Check::Start(Link_Control &link, Time now)
{
    started_ = link.Start_Read_Protection() == Request_Started;
    deadline_ = now + Reply_Bound;
}

std::optional<bool> Protection_Check::Verdict(const Link_Control &link, Time now) const
{
    Link_View v = link.View();
    if (!started_)
        return Protection_Passes(v.Protection_Value);
    // A link still busy after the deadline gives false rather than being polled forever.
    if (v.Link_State != LS_IDLE) {
        if (now < deadline_)
            return std::nullopt;
        return false; // no verdict from the device within the bound
    }
    return v.Error_Flag == 0 && Protection_Passes(v.Protection_Value);
}
