/*
 * Turns the link's view and its last result into what the window shows: a pass test for the
 * protection word, a progress percentage and failure text. The text is built in layers:
 * Request_Failure_Text wraps Failure_Summary, which wraps End_Cause, and End_Cause draws on the
 * cause's Words for port and file failures.
 */
#include "LinkControl.h"

#include "MemoryMap.h"

#include <cstdio>

bool Protection_Passes(int32_t protection_value)
{
    uint32_t word = static_cast<uint32_t>(protection_value);
    // Compared as unsigned, so the -1 a protection read sets while it runs becomes 0xFFFFFFFF and
    // fails.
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
    // The clamp matters at the end: after the last block Current_Address lies one block past
    // End_Address, so done exceeds span. Example: done 2, span 3 gives (400 + 3) / 6 = 67.
    return percent > 100 ? 100 : static_cast<int>(percent);
}

std::string End_Cause(const Link_Result &result)
{
    switch (result.end) {
    case Request_End::None:
    case Request_End::Running:
    case Request_End::Completed:
        return {};
    case Request_End::Port_Not_Open:
        return "the serial port could not be opened (" + result.cause.Words() + ")";
    case Request_End::Port_Failed:
        return "the serial port failed (" + result.cause.Words() + ")";
    case Request_End::Line_Lost:
        return "the serial line was lost (device unplugged?)";
    case Request_End::No_Answer:
        return "the device did not answer";
    case Request_End::File_Failed:
        return result.cause.Words();
    case Request_End::Stalled:
        return "the device stopped answering (no block confirmed in time)";
    case Request_End::Cancelled:
        return "cancelled";
    }
    // Reached only for a value that is none of the enumerators.
    return "unknown";
}

std::string Failure_Summary(const Link_Result &result)
{
    char where[96];
    // snprintf cuts the text short instead of overrunning the 96 bytes.
    std::snprintf(where, sizeof where, "failed at address 0x%06X after %d of %d blocks were confirmed: ",
                  static_cast<unsigned>(result.address), static_cast<int>(result.blocks),
                  static_cast<int>(result.total_blocks));
    return where + End_Cause(result);
}

std::string Request_Failure_Text(const std::string &what, const std::string &port, const Link_Result &result)
{
    return what + " on serial port " + port + " " + Failure_Summary(result) + ".";
}
