/*
 * Parses one frame the way the boot loader would, from the text received before the carriage
 * return. It checks length, characters, fields and the write checksum in that order and stops at
 * the first failure. Frame_Fault_Name gives each outcome a short label for the log.
 */
#include "DeviceFrame.h"

namespace bootsim
{

namespace
{

// The device's view of the fields, by offset and width.
constexpr std::size_t Header = 14;               // mem 2, address 6, command 2, length 4
// A write frame is the 14-character header followed by 256 data digits and 2 checksum digits, 272
// in all; any length other than these two is rejected.
constexpr std::size_t Write_Text = Header + 258; // 128 data bytes and the checksum

// Only upper-case hex digits count, so a lower-case a to f is reported as a bad character.
int Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return 10 + (c - 'A');
    return -1;
}

// Reads width hex digits as one value, most significant first. It requires every character in
// range to be a digit, which Parse_Device_Frame checks before any call. Example: "000100" at width
// 6 gives 0x100.
uint32_t Field(std::string_view text, std::size_t offset, std::size_t width)
{
    uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = v * 16 + static_cast<uint32_t>(Digit(text[offset + i]));
    return v;
}

} // namespace

const char *Frame_Fault_Name(Frame_Fault fault)
{
    switch (fault) {
    case Frame_Fault::None:
        return "ok";
    case Frame_Fault::Bad_Length:
        return "bad length";
    case Frame_Fault::Bad_Character:
        return "bad character";
    case Frame_Fault::Bad_Field:
        return "bad field";
    case Frame_Fault::Bad_Checksum:
        return "bad checksum";
    case Frame_Fault::Bad_Address:
        return "bad address";
    }
    return "?";
}

Device_Request Parse_Device_Frame(std::string_view text)
{
    Device_Request r;
    if (text.size() != Header && text.size() != Write_Text) {
        r.fault = Frame_Fault::Bad_Length;
        return r;
    }
    for (char c : text) {
        if (Digit(c) < 0) {
            r.fault = Frame_Fault::Bad_Character;
            return r;
        }
    }
    r.mem_type = static_cast<uint8_t>(Field(text, 0, 2));
    r.address = Field(text, 2, 6);
    r.command = static_cast<uint8_t>(Field(text, 8, 2));
    r.length = static_cast<uint16_t>(Field(text, 10, 4));

    bool is_write = text.size() == Write_Text;
    // Example: "00000000030080" is memory 0, address 0, command 03 and length 0x80, a valid read
    // frame.
    bool fields_ok = r.mem_type <= 1;
    switch (r.command) {
    case 0x02:
        fields_ok = fields_ok && is_write && r.length == 0x80;
        break;
    case 0x03:
        fields_ok = fields_ok && !is_write && r.length == 0x80;
        break;
    case 0x04: // erase: external memory, address 0, no data
        fields_ok = fields_ok && !is_write && r.length == 0 && r.mem_type == 1 && r.address == 0;
        break;
    default:
        fields_ok = false;
    }
    if (!fields_ok) {
        r.fault = Frame_Fault::Bad_Field;
        return r;
    }
    if (is_write) {
        uint8_t sum = 0;
        for (std::size_t i = 0; i < r.data.size(); ++i) {
            r.data[i] = static_cast<uint8_t>(Field(text, Header + 2 * i, 2));
            sum ^= r.data[i];
        }
        // The checksum is the exclusive-or of the 128 data bytes, compared with the two digits
        // that follow them.
        if (Field(text, Header + 256, 2) != sum)
            r.fault = Frame_Fault::Bad_Checksum;
    }
    return r;
}

} // namespace bootsim
