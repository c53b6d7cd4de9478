#pragma once
// How the link's last request ended. Error_Flag cannot tell it: a block that
// failed once and then went through sets it too.
#include <cstdint>
#include <string>

enum class Request_End {
    None,          // no request yet
    Running,       // the request is being served
    Completed,     // every block (or the single exchange) was confirmed
    Port_Not_Open, // the port could not be opened (detail says why)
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
    std::string detail;       // the port's or the file system's words, when there are any

    bool Completed() const { return end == Request_End::Completed; }
};
