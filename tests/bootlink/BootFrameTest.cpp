/*
 * Tests the boot link's hexadecimal wire format: command frames, write frames that carry a block
 * and its checksum, the exclusive-or checksum, decoding of read replies, and recognition of
 * acknowledgements. Expected frames are written out in full, so any change to field order, field
 * width or letter case fails a test. The last test builds frames over earlier ones in a single
 * buffer and expects the same text a fresh build gives.
 */
#include "BootFrame.h"

#include <gtest/gtest.h>

namespace
{

// Four bytes are 8 digits, so 248 zeros bring the data to 256 digits, exactly one 128-byte block;
// the checksum 08 is 0x12 ^ 0x34 ^ 0x56 ^ 0x78 (0x26, then 0x70, then 0x08).
const std::string Zeros248(248, '0');
// A block beginning 12 34 56 78 and zero after them, as the device sends it.
const std::string Example_Reply = "12345678" + Zeros248 + "08";

// The cases show the layout: two digits of memory type, six of address, two of command, four of
// length, then a carriage return, giving 15 characters; for example 00 | 03F000 | 03 | 0080.
TEST(BootFrame, CommandFramesAreFifteenUpperCaseCharacters)
{
    using namespace Boot_Wire;
    struct Case {
        uint8_t mem;
        uint32_t address;
        uint16_t length;
        uint8_t command;
        std::string frame;
    } cases[] = {
        {MEM_PROG, 0x3F000, 128, CMD_READ, "0003F000030080\r"}, // protection read
        {MEM_EXT, 0x10080, 128, CMD_READ, "01010080030080\r"},  // external block
        {MEM_EXT, 0, 0, CMD_ERASE, "01000000040000\r"},         // erase
        {MEM_PROG, 0xABCDEF, 0xFACE, 0xCD, "00ABCDEFCDFACE\r"}, // letters upper case
    };
    for (const Case &c : cases) {
        std::string f = Command_Frame(c.mem, c.address, c.length, c.command);
        EXPECT_EQ(f, c.frame);
        EXPECT_EQ(f.size(), Command_Frame_Chars);
    }
    // 0x1000000 needs seven digits and does not fit the six-digit address field, so it is refused.
    EXPECT_THROW(Command_Frame(MEM_PROG, 0x1000000, 128, CMD_READ), std::invalid_argument);
}

// A write frame is the command header with command 02 and length 0080, then 256 data digits, the
// two checksum digits and a carriage return: 14 + 256 + 2 + 1 = 273 characters.
TEST(BootFrame, WriteFrameCarriesDataAndChecksumOfDataOnly)
{
    Block_Data block{};
    block[0] = 0x12, block[1] = 0x34, block[2] = 0x56, block[3] = 0x78;
    std::string f = Write_Frame(Boot_Wire::MEM_PROG, 0x4000, block.data(), block.size());
    EXPECT_EQ(f, "00004000020080" + Example_Reply + "\r");
    EXPECT_EQ(f.size(), Boot_Wire::Write_Frame_Chars);

    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i);
    block[10] = 0x5A; // was 0xAA; the whole run of 128 values alone would sum to 00
    f = Write_Frame(Boot_Wire::MEM_EXT, 0x1FF80, block.data(), block.size());
    ASSERT_EQ(f.size(), 273u);
    EXPECT_EQ(f.substr(0, 14), "0101FF80020080");
    EXPECT_EQ(f.substr(14, 6), "A0A1A2");
    // Byte k's digits start at 14 + 2k, so 266 is byte 126; the checksum follows the data at 14 +
    // 256 = 270.
    EXPECT_EQ(f.substr(266, 4), "1E1F"); // 0xA0 + 126, 0xA0 + 127 wrap to 0x1E, 0x1F
    EXPECT_EQ(f.substr(270, 2), "F0");
    EXPECT_EQ(f.back(), '\r');
    EXPECT_EQ(f.find_first_of("abcdef"), std::string::npos);

    // 129 bytes are more than one block.
    EXPECT_THROW(Write_Frame(Boot_Wire::MEM_PROG, 0, block.data(), 129), std::invalid_argument);
}

TEST(BootFrame, ChecksumIsExclusiveOr)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(Block_Checksum(bytes, 4), 0x08);
    EXPECT_EQ(Block_Checksum(bytes, 0), 0x00);
}

// Characters that are not upper-case hexadecimal digits are skipped, wherever they fall. Text
// after the checksum makes the reply fail, although the data before it is still decoded in full.
TEST(BootFrame, ReadReplyDecoding)
{
    Block_Data example{};
    example[0] = 0x12, example[1] = 0x34, example[2] = 0x56, example[3] = 0x78;
    std::string with_breaks = Example_Reply;
    with_breaks.insert(128, "\r\n");
    with_breaks.insert(0, "\n");
    std::string other_chars = Example_Reply;
    other_chars.insert(8, " :x-");

    struct Case {
        const char *what;
        std::string received;
        bool ok;
        std::size_t length;
    } same_data[] = {
        {"example", Example_Reply, true, 128},
        {"line breaks among the data", with_breaks, true, 128},
        {"other characters among the data", other_chars, true, 128},
        {"wrong checksum", "12345678" + Zeros248 + "09", false, 128},
        {"lower-case checksum digit", "12345678" + Zeros248 + "0a", false, 128},
        {"extra characters after the checksum", Example_Reply + "\r\n", false, 128},
    };
    for (const Case &c : same_data) {
        Read_Reply r = Decode_Read_Reply(c.received);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.length, c.length) << c.what;
        EXPECT_EQ(r.data, example) << c.what;
    }

    // A block whose checksum is a letter: upper case decodes, lower case fails.
    Read_Reply r = Decode_Read_Reply("0A" + std::string(254, '0') + "0A");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data[0], 0x0A);
    EXPECT_FALSE(Decode_Read_Reply("0A" + std::string(254, '0') + "0a").ok);
}

// This leaves 257 digits. Taking the last two as the checksum leaves 255 data digits, which is 127
// whole bytes, so the length is short and the reply fails.
TEST(BootFrame, ReadReplyLowerCaseDataIsSkippedAndShiftsPairing)
{
    // "1a2345..." : the "a" is not a digit, so the pairs become 12 34 5...
    std::string reply = "1a234567" + Zeros248 + "08";
    Read_Reply r = Decode_Read_Reply(reply);
    EXPECT_EQ(r.data[0], 0x12);
    EXPECT_EQ(r.data[1], 0x34);
    EXPECT_EQ(r.data[2], 0x56);
    EXPECT_EQ(r.data[3], 0x70);
    EXPECT_EQ(r.length, 127u);
    EXPECT_FALSE(r.ok);
}

TEST(BootFrame, ReadReplyMustHoldExactlyOneBlock)
{
    // Checksums match in both, but the data is one digit pair short or long:
    // such a block would shift everything after it in the file.
    Read_Reply shorter = Decode_Read_Reply("12345678" + std::string(246, '0') + "08");
    // 8 + 246 + 2 = 256 digits: the last two are the checksum, and 254 data digits give 127 bytes.
    EXPECT_FALSE(shorter.ok);
    EXPECT_EQ(shorter.length, 127u);

    Read_Reply longer = Decode_Read_Reply("12345678" + std::string(250, '0') + "08");
    // 260 digits leave 258 data digits; the length stops at the 128 of a block, and the reply
    // still fails.
    EXPECT_FALSE(longer.ok);
    EXPECT_EQ(longer.length, 128u);

    for (const char *tiny : {"", "0", "00"}) {
        Read_Reply r = Decode_Read_Reply(tiny);
        EXPECT_FALSE(r.ok) << '"' << tiny << '"';
        EXPECT_EQ(r.length, 0u);
        EXPECT_EQ(r.data, Block_Data{});
    }
}

// "O.K." must fill characters 4 to 7, indices 3 to 6; as the cases show, it fails at index 0, at
// index 2, at index 4, in lower case, or when cut short.
TEST(BootFrame, AcknowledgementNeedsOKAtCharactersFourToSeven)
{
    struct Case {
        const char *received;
        bool ok;
    } cases[] = {
        {"123O.K.", true},   {"\r\n>O.K.\r\n", true}, {"xyzO.K.anything", true}, {"O.K.", false},
        {"12O.K.x", false},  {"abcO.K", false},       {"abco.k.", false},        {"", false},
        {"abcdO.K.", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Is_Acknowledgement(c.received), c.ok) << '"' << c.received << '"';
}

// The link builds every frame over the previous one in a single buffer.
TEST(BootFrame, FramesFilledOverAnEarlierOneAreTheSameFrames)
{
    Block_Data data{};
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    std::string buffer;
    Fill_Write_Frame(buffer, 1, 0x10080, data.data(), data.size());
    EXPECT_EQ(buffer, Write_Frame(1, 0x10080, data.data(), data.size()));
    // The 15-character command frame is filled over the 273-character write frame, so filling must
    // drop the old tail and not only overwrite the beginning.
    Fill_Command_Frame(buffer, 0, 0x3F000, 128, Boot_Wire::CMD_READ);
    EXPECT_EQ(buffer, "0003F000030080\r");
    // A three-byte write is compared with Write_Frame on the same three bytes, whatever length
    // that gives, after the shorter command frame.
    Fill_Write_Frame(buffer, 0, 0x4000, data.data(), 3);
    EXPECT_EQ(buffer, Write_Frame(0, 0x4000, data.data(), 3));
}

} // namespace
