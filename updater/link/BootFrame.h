#pragma once
// Frames of the boot-loader wire protocol, as pure functions: what the link
// sends (command and write frames) and how it reads what the device answers
// (read replies and acknowledgements). No port, no thread, no file here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Boot_Wire
{

// Memory types and command codes, each sent as two hexadecimal characters.
inline constexpr uint8_t MEM_PROG = 0x00;
inline constexpr uint8_t MEM_EXT = 0x01;
inline constexpr uint8_t CMD_WRITE = 0x02;
inline constexpr uint8_t CMD_READ = 0x03;
inline constexpr uint8_t CMD_ERASE = 0x04;

inline constexpr std::size_t Block_Bytes = 128;
// Field widths in characters, in frame order.
inline constexpr std::size_t Mem_Chars = 2;
inline constexpr std::size_t Address_Chars = 6;
inline constexpr std::size_t Command_Chars = 2;
inline constexpr std::size_t Length_Chars = 4;
inline constexpr std::size_t Header_Chars = Mem_Chars + Address_Chars + Command_Chars + Length_Chars; // 14
inline constexpr std::size_t Checksum_Chars = 2;
inline constexpr char Frame_End = '\r';

inline constexpr std::size_t Command_Frame_Chars = Header_Chars + 1;                                  // 15
inline constexpr std::size_t Write_Frame_Chars = Header_Chars + 2 * Block_Bytes + Checksum_Chars + 1; // 273
inline constexpr std::size_t Read_Reply_Chars = 2 * Block_Bytes + Checksum_Chars;                     // 258
inline constexpr uint32_t Max_Address = 0xFFFFFF; // six hexadecimal characters

// An acknowledgement has these four characters at offsets 3 to 6.
inline constexpr std::string_view Ack_Mark = "O.K.";
inline constexpr std::size_t Ack_Mark_Offset = 3;

} // namespace Boot_Wire

using Block_Data = std::array<uint8_t, Boot_Wire::Block_Bytes>;

// Exclusive-or of the bytes; the checksum of write frames and read replies.
uint8_t Block_Checksum(const uint8_t *data, std::size_t count);

// Command frame (reads, erase, protection read): 15 characters, the last a
// carriage return. Throws std::invalid_argument for an address above 0xFFFFFF.
std::string Command_Frame(uint8_t mem_type, uint32_t address, uint16_t length, uint8_t command);

// Write frame carrying count bytes (at most 128): 17 + 2 * count characters.
// Throws std::invalid_argument for count above 128 or an address above 0xFFFFFF.
std::string Write_Frame(uint8_t mem_type, uint32_t address, const uint8_t *data, std::size_t count);

// The same frames written over frame, which keeps its capacity: the link
// builds every block in one buffer instead of a new string each time.
void Fill_Command_Frame(std::string &frame, uint8_t mem_type, uint32_t address, uint16_t length,
                        uint8_t command);
void Fill_Write_Frame(std::string &frame, uint8_t mem_type, uint32_t address, const uint8_t *data,
                      std::size_t count);

struct Read_Reply {
    bool ok = false;        // checksum right and exactly 128 bytes of data
    Block_Data data{};      // decoded bytes, zero after the last one
    std::size_t length = 0; // bytes decoded (at most 128)
};

// Decodes everything received for a read. The last two characters are the
// checksum; among the others every character that is not 0-9 or A-F (line
// breaks, lower-case letters) is skipped and the rest are taken in pairs.
// A reply whose data characters do not make exactly 128 bytes fails even when
// its checksum matches, so a short or overlong block never reaches a file.
Read_Reply Decode_Read_Reply(std::string_view received);

// True when characters 4 to 7 of what was received are "O.K.".
bool Is_Acknowledgement(std::string_view received);
