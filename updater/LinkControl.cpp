/*
 * Helpers on link data: the protection word test and the share of a transfer done, in percent.
 */
#include "LinkControl.h"

#include "MemoryMap.h"

bool Protection_Passes(int32_t protection_value)
{
    uint32_t word = static_cast<uint32_t>(protection_value);
    // Accepts the expected protection word or zero.
    return word == Expected_Protection || word == 0;
}

int Transfer_Progress(const Link_View &view)
{
    uint32_t done = view.Current_Address - view.Start_Address;
    uint32_t span = view.End_Address - view.Start_Address;
    if (done == 0 || span == 0)
        return 0;
    // Rounded half up, in integers: (200 * done + span) / (2 * span).
    uint64_t percent = (uint64_t{200} * done + span) / (uint64_t{2} * span);
    return percent > 100 ? 100 : static_cast<int>(percent);
}
