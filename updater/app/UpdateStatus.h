#pragma once
// The statuses of the updater's three rows (INIT, FIRMWARE, PROJECT), their
// texts and colours.
#include <cstdint>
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
