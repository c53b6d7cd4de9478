/*
 * Unit tests for the simulator's frame parser, its option parsers and its memory model.
 * Parse_Device_Frame is checked on good frames and on a table of bad frames, each of which must
 * report exactly one listed fault. The parsers for fault ranges, escaped acknowledgement text,
 * acknowledgement pieces and data changes are checked on accepted and rejected strings.
 * Device_Memory is checked for its protection word, for which areas of each memory exist and can
 * be written, and for round trips through flat image files in a temporary directory.
 */
#include "DeviceFrame.h"
#include "DeviceMemory.h"
#include "Fault.h"
#include "MemoryMap.h"
#include "TempDir.h"

#include "AtomicFile.h"

#include <gtest/gtest.h>

namespace
{

using namespace bootsim;

// 256 hexadecimal digits: the text of a 128-byte block of zeros, whose checksum digits are 00.
const std::string Zero_Data(256, '0');

TEST(DeviceFrame, WellFormedFrames)
{
    // The expectations read the fields as 2 digits of memory type, 6 of address, 2 of command and
    // 4 of length. So 00|03F000|03|0080 is a read of 128 bytes at 0x3F000 of memory 0.
    Device_Request r = Parse_Device_Frame("0003F000030080");
    EXPECT_EQ(r.fault, Frame_Fault::None);
    EXPECT_EQ(r.mem_type, 0);
    EXPECT_EQ(r.address, 0x3F000u);
    EXPECT_EQ(r.command, 3);
    EXPECT_EQ(r.length, 128);

    r = Parse_Device_Frame("01000000040000");
    EXPECT_EQ(r.fault, Frame_Fault::None);
    EXPECT_EQ(r.command, 4);

    // A write frame has 14 header characters, 256 data digits and 2 checksum digits, 272 in all.
    // The data bytes 12 34 56 78 followed by zeros XOR to 0x12^0x34^0x56^0x78 = 0x08, which gives
    // the closing digits.
    r = Parse_Device_Frame("01010080020080" + std::string("12345678") + std::string(248, '0') + "08");
    EXPECT_EQ(r.fault, Frame_Fault::None);
    EXPECT_EQ(r.mem_type, 1);
    EXPECT_EQ(r.address, 0x10080u);
    EXPECT_EQ(r.data[0], 0x12);
    EXPECT_EQ(r.data[3], 0x78);
    EXPECT_EQ(r.data[4], 0x00);
}

TEST(DeviceFrame, RejectedFrames)
{
    // Each text must give exactly its listed fault, which fixes the order of the checks: length
    // comes first (a trailing newline makes 15 characters, so Bad_Length), then characters (14
    // characters with a newline among them, so Bad_Character), then fields, then the checksum.
    struct Case {
        std::string text;
        Frame_Fault fault;
    } cases[] = {
        {"", Frame_Fault::Bad_Length},
        {"0003F00003008", Frame_Fault::Bad_Length},
        {"0003F0000300800", Frame_Fault::Bad_Length},
        {"00004000020080" + Zero_Data, Frame_Fault::Bad_Length}, // checksum missing
        {"0003f000030080", Frame_Fault::Bad_Character},          // lower case
        {"0003F000030080\n", Frame_Fault::Bad_Length},
        {"0003F00003008\n", Frame_Fault::Bad_Character},
        {"00 3F000030080", Frame_Fault::Bad_Character},
        {"0203F000030080", Frame_Fault::Bad_Field},                    // memory type 2
        {"0003F000050080", Frame_Fault::Bad_Field},                    // no command 05
        {"0003F000030040", Frame_Fault::Bad_Field},                    // read of 64 bytes
        {"00000000040000", Frame_Fault::Bad_Field},                    // erase of program memory
        {"01000080040000", Frame_Fault::Bad_Field},                    // erase elsewhere than 0
        {"00004000020080", Frame_Fault::Bad_Field},                    // write without data
        {"00004000030080" + Zero_Data + "00", Frame_Fault::Bad_Field}, // read with data
        {"00004000020080" + Zero_Data + "01", Frame_Fault::Bad_Checksum},
        {"00004000020080" + std::string("01") + std::string(254, '0') + "00", Frame_Fault::Bad_Checksum},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse_Device_Frame(c.text).fault, c.fault) << '"' << c.text << '"';
}

TEST(DeviceFrame, FaultOptions)
{
    // Frames are numbered from 1, so "0" is rejected. A bare number names one frame, and "a-b" is
    // inclusive at both ends.
    Fault f = Parse_Fault(Fault_Kind::Drop, "3");
    EXPECT_TRUE(f.Applies(3));
    EXPECT_FALSE(f.Applies(2));
    EXPECT_FALSE(f.Applies(4));
    f = Parse_Fault(Fault_Kind::Corrupt, "2-4");
    EXPECT_FALSE(f.Applies(1));
    EXPECT_TRUE(f.Applies(4));
    EXPECT_FALSE(f.Applies(5));
    // "5-" has no upper end.
    f = Parse_Fault(Fault_Kind::Lower_Case, "5-");
    EXPECT_TRUE(f.Applies(1000000));
    EXPECT_FALSE(f.Applies(4));
    f = Parse_Fault(Fault_Kind::Line_Breaks, "all");
    EXPECT_TRUE(f.Applies(1));
    // Late needs a delay after the colon, read into delay_ms, while Drop rejects any colon part.
    f = Parse_Fault(Fault_Kind::Late, "7:250");
    EXPECT_EQ(f.delay_ms, 250);
    // Extra without text adds a carriage return and a line feed.
    EXPECT_EQ(Parse_Fault(Fault_Kind::Extra, "1").extra, "\r\n");
    EXPECT_EQ(Parse_Fault(Fault_Kind::Extra, "1:XY").extra, "XY");

    for (const char *bad : {"0", "5-2", "x", "", "3-x", "-3"})
        EXPECT_THROW(Parse_Fault(Fault_Kind::Drop, bad), std::invalid_argument) << bad;
    EXPECT_THROW(Parse_Fault(Fault_Kind::Late, "3"), std::invalid_argument);
    EXPECT_THROW(Parse_Fault(Fault_Kind::Drop, "3:1"), std::invalid_argument);

    // The acknowledgement's text and its pieces.
    EXPECT_EQ(Parse_Escaped("\\r\\n>O.K.\\r\\n"), "\r\n>O.K.\r\n");
    // A backslash pair stands for a backslash, a tab, a carriage return or a line feed, and \x
    // takes exactly two hexadecimal digits, so \x41 is 'A'. A lone backslash, an unknown letter,
    // one digit and non-hexadecimal digits are all rejected.
    EXPECT_EQ(Parse_Escaped("a\\\\b\\t\\x41"), "a\\b\tA");
    for (const char *bad : {"\\", "\\q", "\\x4", "\\xZZ"})
        EXPECT_THROW(Parse_Escaped(bad), std::invalid_argument) << bad;
    // The format is increasing, positive cut positions separated by commas, then a colon and the
    // gap in milliseconds. Input without a colon, with no cuts, with unordered cuts, with a zero
    // cut or with an empty cut is rejected.
    Ack_Pieces p = Parse_Ack_Pieces("2,6:3");
    EXPECT_EQ(p.cuts, (std::vector<std::size_t>{2, 6}));
    EXPECT_EQ(p.gap_ms, 3);
    for (const char *bad : {"2", ":3", "6,2:3", "0:3", "2:x", "2,,3:1"})
        EXPECT_THROW(Parse_Ack_Pieces(bad), std::invalid_argument) << bad;

    // The format is memory:address with an optional :mask, and the mask defaults to 0xFF. Numbers
    // may be decimal or 0x hexadecimal (65536 is 0x10000). Memory type 2, address 0x1000000 and
    // masks 0 and 256 are rejected.
    Data_Change d = Parse_Data_Change("0:0x4010");
    EXPECT_EQ(d.mem_type, 0);
    EXPECT_EQ(d.address, 0x4010u);
    EXPECT_EQ(d.mask, 0xFF);
    d = Parse_Data_Change("1:65536:0x01");
    EXPECT_EQ(d.mem_type, 1);
    EXPECT_EQ(d.address, 0x10000u);
    EXPECT_EQ(d.mask, 1);
    for (const char *bad : {"0", "2:0", "0:0x1000000", "0:5:0", "0:5:256", "a:b"})
        EXPECT_THROW(Parse_Data_Change(bad), std::invalid_argument) << bad;
}

TEST(DeviceMemory, ProtectionWordAndWritableAreas)
{
    // The constructor's argument becomes the protection word, stored big-endian at 0x3F000 of
    // program memory, so byte 0 is its top byte; the byte after it reads as Erased.
    Device_Memory m(Expected_Protection);
    EXPECT_EQ(m.Protection(), Expected_Protection);
    std::vector<uint8_t> head = m.Read(0, 0x3F000, 5);
    EXPECT_EQ(head[0], Expected_Protection >> 24);
    EXPECT_EQ(head[3], Expected_Protection & 0xFF);
    EXPECT_EQ(head[4], Device_Memory::Erased);

    // Each case is a 128-byte block. Program memory spans 0 to 0x3FFFF and is writable only from
    // 0x4000 up to 0x3BFFF. External memory spans 0 to 0x1FFFF and is writable throughout. Memory
    // type 2 does not exist.
    struct Case {
        uint8_t mem;
        uint32_t address;
        bool contains, writable;
    } cases[] = {
        {0, 0x3F80, true, false},  {0, 0x4000, true, true},   {0, 0x23F80, true, true},
        {0, 0x24000, true, true},  {0, 0x3BF80, true, true},  {0, 0x3C000, true, false},
        {0, 0x3F000, true, false}, {0, 0x3FF80, true, false}, {0, 0x40000, false, false},
        {1, 0x0000, true, true},   {1, 0x1FF80, true, true},  {1, 0x20000, false, false},
        {2, 0x0000, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(m.Contains(c.mem, c.address, 128), c.contains) << int(c.mem) << " " << c.address;
        EXPECT_EQ(m.Writable(c.mem, c.address, 128), c.writable) << int(c.mem) << " " << c.address;
    }
}

TEST(DeviceMemory, SaveAndLoadFlatImages)
{
    TempDir dir;
    Device_Memory a(0x11223344);
    const uint8_t data[] = {1, 2, 3};
    // 0x1FFFD is where the last three bytes of external memory start.
    a.Write(1, 0x1FFFD, data, 3);
    a.Save(0, dir.file("prog.bin"));
    a.Save(1, dir.file("ext.bin"));
    EXPECT_EQ(Read_All(dir.file("prog.bin")).size(), Device_Memory::Program_Size);
    std::string ext = Read_All(dir.file("ext.bin"));
    ASSERT_EQ(ext.size(), Device_Memory::External_Size);
    EXPECT_EQ(ext.substr(ext.size() - 3), std::string("\1\2\3", 3));

    Device_Memory b(Expected_Protection);
    // The protection word lives inside program memory, so loading that image also restores it.
    b.Load(0, dir.file("prog.bin"));
    b.Load(1, dir.file("ext.bin"));
    EXPECT_EQ(b.Protection(), 0x11223344u);
    EXPECT_EQ(b.Read(1, 0x1FFFD, 3), std::vector<uint8_t>({1, 2, 3}));

    Write_All(dir.file("short.bin"), "AB"); // only the start changes
    b.Load(1, dir.file("short.bin"));
    EXPECT_EQ(b.Read(1, 0, 3), std::vector<uint8_t>({'A', 'B', 0xFF}));

    // Both a file larger than the memory and a missing file throw File_Error and leave memory
    // unchanged: byte 0 is still the 'A' of the short image.
    Write_All(dir.file("big.bin"), std::string(Device_Memory::External_Size + 1, 'x'));
    EXPECT_THROW(b.Load(1, dir.file("big.bin")), File_Error);
    EXPECT_THROW(b.Load(1, dir.file("missing.bin")), File_Error);
    EXPECT_EQ(b.Read(1, 0, 1), std::vector<uint8_t>({'A'}));
}

} // namespace
