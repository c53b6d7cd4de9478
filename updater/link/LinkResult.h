#pragma once
// The link's codes, each defined once: the link states, the results of the
// request operations, and how the last request ended. Error_Flag cannot tell
// the end: a block that failed once and then went through sets it too.
#include <cstdint>

#include "FailureCause.h"

// Link states: the request being served.
inline constexpr int32_t LS_IDLE = 0; // requests are accepted only here
inline constexpr int32_t LS_ERASE = 4;
inline constexpr int32_t LS_READ = 5;
inline constexpr int32_t LS_WRITE = 6;
inline constexpr int32_t LS_PROTECTION = 10;

// Results of the request operations.
inline constexpr int Request_Started = 1;
inline constexpr int Request_Busy = -1;       // Link_State was not idle; nothing changed
inline constexpr int Request_File_Error = -2; // the data file cannot be created or opened
inline constexpr int Request_Too_Long = -3;   // the file is longer than its area; nothing sent

enum class Request_End {
    None,          // no request yet
    Running,       // the request is being served
    Completed,     // every block (or the single exchange) was confirmed
    Port_Not_Open, // the port could not be opened (cause says why)
    Port_Failed,   // a serial port error during the request
    Line_Lost,     // the line hung up: device unplugged or its end closed
    No_Answer,     // a protection read or an erase got no valid answer
    File_Failed,   // the data file could not be read or written
    Stalled,       // stopped by the caller: no block confirmed within its bound
    Cancelled,     // stopped by the caller
};

// Kept until the next request starts.
struct Link_Result {
    Request_End end = Request_End::None;
    int32_t request = 0;      // the link state it was served in
    uint32_t address = 0;     // Current_Address when it ended: the first block not confirmed
    int32_t blocks = 0;       // blocks confirmed
    int32_t total_blocks = 0; // blocks the request covers
    Failure_Cause cause;      // what the port or the file system said, when they said anything

    bool Completed() const { return end == Request_End::Completed; }
};
