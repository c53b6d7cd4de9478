#pragma once
// The statuses of the updater's three rows (INIT, FIRMWARE, PROJECT), their
// texts and colours, and the status trace on standard output.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

enum class Update_Status {
    Waiting,
    Not_Used,
    OK,
    Device_Not_Found,
    Protection,
    Write_In_Progress,
    Read_In_Progress,
    Error,
    Error_After_Read,
    File_Firmware_Not_Found,
    File_Project_Not_Found,
};

// The text shown, e.g. "Write in Progress...".
std::string_view Status_Text(Update_Status status);
// Font colour as 0xRRGGBB.
uint32_t Status_Colour(Update_Status status);

// "INIT: <text> | FIRMWARE: <text> | PROJECT: <text>"
std::string Status_Trace_Line(Update_Status init, Update_Status firmware, Update_Status project);

// Printed once the automatic sequence has ended.
inline constexpr std::string_view Sequence_Finished_Line = "Sequence finished";

// Writes line and a line break to out and flushes at once, so a script
// reading a pipe sees each status as it happens.
void Write_Trace_Line(std::FILE *out, std::string_view line);
