#pragma once
// The boot loader's reading of one frame, written from the device's side and
// on purpose without the updater's frame builder: a frame the updater gets
// wrong must show up here as malformed, not be accepted by the same mistake.
#include <array>
#include <cstdint>
#include <string_view>

namespace bootsim
{

// Why a frame was rejected. Bad_Address is decided by the simulator, which
// knows the memory sizes; the parser never returns it.
enum class Frame_Fault {
    None,
    Bad_Length,    // neither 14 nor 272 characters before the carriage return
    Bad_Character, // a character other than 0-9 and A-F (lower case included)
    Bad_Field,     // unknown memory type or command, or a length that does not fit the command
    Bad_Checksum,  // write frame whose checksum is not the exclusive-or of its data
    Bad_Address,   // block outside the memory or not on a 128-byte boundary
};

const char *Frame_Fault_Name(Frame_Fault fault);

struct Device_Request {
    Frame_Fault fault = Frame_Fault::None;
    uint8_t mem_type = 0;
    uint32_t address = 0;
    uint8_t command = 0;
    uint16_t length = 0;
    std::array<uint8_t, 128> data{}; // write frames only
};

// text is everything received before the carriage return.
Device_Request Parse_Device_Frame(std::string_view text);

} // namespace bootsim
