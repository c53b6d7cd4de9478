/*
 * Maps each update status to its shown text and its 0xRRGGBB font colour through one switch, which
 * keeps the text and colour of a status side by side.
 */
#include "UpdateStatus.h"

namespace
{

struct Status_Look {
    std::string_view text;
    uint32_t colour;
};

Status_Look Look(Update_Status status)
{
    switch (status) {
    case Update_Status::Waiting:
        // Waiting is black, Not Used grey, OK bright green, and every failure status is red
        // (0xFF0000).
        return {"Waiting...", 0x000000};
    case Update_Status::Not_Used:
        return {"Not Used", 0x808080};
    case Update_Status::OK:
        return {"OK", 0x00FF00};
    case Update_Status::Device_Not_Found:
        return {"Device Not Found", 0xFF0000};
    case Update_Status::Protection:
        return {"PROTECTION", 0xFF0000};
    case Update_Status::Write_In_Progress:
        return {"Write in Progress...", 0x008000};
    case Update_Status::Read_In_Progress:
        return {"Read in Progress...", 0x0000FF};
    case Update_Status::Error:
        return {"Error", 0xFF0000};
    case Update_Status::Error_After_Read:
        return {"Error After Read", 0xFF0000};
    case Update_Status::File_Firmware_Not_Found:
        return {"File Firmware not found", 0xFF0000};
    case Update_Status::File_Project_Not_Found:
        return {"File Project not found", 0xFF0000};
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; it shows "?"
    // in red.
    return {"?", 0xFF0000};
}

} // namespace

std::string_view Status_Text(Update_Status status)
{
    return Look(status).text;
}

uint32_t Status_Colour(Update_Status status)
{
    return Look(status).colour;
}
