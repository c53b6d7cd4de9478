/*
 * Encodes outgoing boot-loader frames as upper-case hexadecimal text and decodes read replies. A
 * frame is a header of memory type, address, command and length. A write frame adds the data bytes
 * and their XOR checksum, and every frame ends with a carriage return. The Fill functions build
 * into a caller's buffer, and Command_Frame and Write_Frame wrap them to return a new string.
 */
#include "BootFrame.h"

#include <stdexcept>

namespace
{

constexpr char Hex_Digits[] = "0123456789ABCDEF";

void Append_Hex(std::string &out, uint32_t value, std::size_t width)
{
    // Digits are written most significant first: 0x1A2B with width 4 gives "1A2B", and bits above
    // the width are dropped.
    for (std::size_t i = width; i-- > 0;)
        out.push_back(Hex_Digits[(value >> (4 * i)) & 0xF]);
}

// Value of an upper-case hexadecimal character, -1 for anything else.
int Hex_Value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void Append_Header(std::string &out, uint8_t mem_type, uint32_t address, uint8_t command, uint16_t length)
{
    // Only the address can exceed its field; the other fields arrive in types exactly as wide as
    // their hexadecimal width.
    if (address > Boot_Wire::Max_Address)
        throw std::invalid_argument("boot frame: address " + std::to_string(address) +
                                    " does not fit six hexadecimal characters");
    Append_Hex(out, mem_type, Boot_Wire::Mem_Chars);
    Append_Hex(out, address, Boot_Wire::Address_Chars);
    // On the wire the command comes before the length, although callers pass the length first.
    Append_Hex(out, command, Boot_Wire::Command_Chars);
    Append_Hex(out, length, Boot_Wire::Length_Chars);
}

} // namespace

uint8_t Block_Checksum(const uint8_t *data, std::size_t count)
{
    uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum ^= data[i];
    return sum;
}

std::string Command_Frame(uint8_t mem_type, uint32_t address, uint16_t length, uint8_t command)
{
    std::string frame;
    Fill_Command_Frame(frame, mem_type, address, length, command);
    return frame;
}

std::string Write_Frame(uint8_t mem_type, uint32_t address, const uint8_t *data, std::size_t count)
{
    std::string frame;
    Fill_Write_Frame(frame, mem_type, address, data, count);
    return frame;
}

void Fill_Command_Frame(std::string &frame, uint8_t mem_type, uint32_t address, uint16_t length,
                        uint8_t command)
{
    frame.clear();
    frame.reserve(Boot_Wire::Command_Frame_Chars);
    Append_Header(frame, mem_type, address, command, length);
    frame.push_back(Boot_Wire::Frame_End);
}

void Fill_Write_Frame(std::string &frame, uint8_t mem_type, uint32_t address, const uint8_t *data,
                      std::size_t count)
{
    if (count > Boot_Wire::Block_Bytes)
        throw std::invalid_argument("boot frame: " + std::to_string(count) + " bytes exceed one block");
    frame.clear();
    frame.reserve(Boot_Wire::Header_Chars + 2 * count + Boot_Wire::Checksum_Chars + 1);
    // count is at most 128 here, so the cast to uint16_t keeps its value.
    Append_Header(frame, mem_type, address, Boot_Wire::CMD_WRITE, static_cast<uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        Append_Hex(frame, data[i], 2);
    Append_Hex(frame, Block_Checksum(data, count), Boot_Wire::Checksum_Chars);
    frame.push_back(Boot_Wire::Frame_End);
}

Read_Reply Decode_Read_Reply(std::string_view received)
{
    Read_Reply reply;
    // Fewer than two characters cannot hold the checksum, so ok stays false and no data is
    // decoded.
    if (received.size() < Boot_Wire::Checksum_Chars)
        return reply;
    std::string_view body = received.substr(0, received.size() - Boot_Wire::Checksum_Chars);
    uint8_t sum = 0;
    std::size_t digits = 0;
    int high = -1;
    for (char c : body) {
        int v = Hex_Value(c);
        if (v < 0)
            continue;
        ++digits;
        // A digit waits in high until its partner arrives; a lone trailing digit is counted but
        // never stored.
        if (high < 0) {
            high = v;
            continue;
        }
        // Bytes past 128 are counted in digits but are not stored or summed, so an overlong reply
        // fails through the digit count.
        if (reply.length < Boot_Wire::Block_Bytes) {
            uint8_t byte = static_cast<uint8_t>(high << 4 | v);
            reply.data[reply.length++] = byte;
            sum ^= byte;
        }
        high = -1;
    }
    // The checksum pair is read as it stands, not filtered like the body, so any non-hex character
    // there fails the reply.
    int sum_high = Hex_Value(received[received.size() - 2]);
    int sum_low = Hex_Value(received[received.size() - 1]);
    bool checksum_ok = sum_high >= 0 && sum_low >= 0 && (sum_high << 4 | sum_low) == sum;
    reply.ok = checksum_ok && digits == 2 * Boot_Wire::Block_Bytes;
    return reply;
}

bool Is_Acknowledgement(std::string_view received)
{
    return received.size() >= Boot_Wire::Ack_Mark_Offset + Boot_Wire::Ack_Mark.size() &&
           received.substr(Boot_Wire::Ack_Mark_Offset, Boot_Wire::Ack_Mark.size()) == Boot_Wire::Ack_Mark;
}
