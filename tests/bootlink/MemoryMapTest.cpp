/*
 * Tests the fixed memory map. It checks the size of each area in 128-byte blocks, block alignment,
 * and that areas of the same memory type do not overlap. It also checks lookup of program areas
 * and external pages by index, and how Read_Range and Write_Range turn a byte length into a run of
 * blocks, including which write lengths are refused.
 */
#include "MemoryMap.h"

#include <gtest/gtest.h>

namespace
{

TEST(MemoryMap, AreasAreBlockAlignedAndDoNotOverlap)
{
    struct Expect {
        const Mem_Area &area;
        uint32_t blocks;
    } expect[] = {{Prog_Firmware, 1024}, {Prog_Project, 128}, {Prog_Area_3, 640},
                  {Protection_Block, 1}, {Ext_PG, 512},       {Ext_Var, 512}};
    for (const Expect &e : expect) {
        EXPECT_EQ(e.area.blocks(), e.blocks) << e.area.name;
        EXPECT_EQ(e.area.first % 128, 0u) << e.area.name;
        EXPECT_EQ(e.area.size() % 128, 0u) << e.area.name;
    }
    // Each pair of areas with the same memory type is checked; last is inclusive, so areas that
    // share even one address fail.
    for (const Mem_Area &a : Memory_Map) {
        for (const Mem_Area &b : Memory_Map) {
            if (&a != &b && a.mem_type == b.mem_type) {
                EXPECT_TRUE(a.last < b.first || b.last < a.first) << a.name << " / " << b.name;
            }
        }
    }
    EXPECT_EQ(Protection_Block.first, 0x3F000u);
    EXPECT_NE(Expected_Protection, 0u);
    EXPECT_NE(Expected_Protection, 0xFFFFFFFFu);
}

TEST(MemoryMap, AreasAndPagesByIndex)
{
    EXPECT_EQ(Prog_Area(0), &Prog_Firmware);
    EXPECT_EQ(Prog_Area(1), &Prog_Project);
    EXPECT_EQ(Prog_Area(2), &Prog_Area_3);
    // Indices past the end, and negative ones, give nullptr instead of an area.
    EXPECT_EQ(Prog_Area(3), nullptr);
    EXPECT_EQ(Prog_Area(-1), nullptr);
    EXPECT_EQ(Ext_Page(0), &Ext_PG);
    EXPECT_EQ(Ext_Page(1), &Ext_Var);
    EXPECT_EQ(Ext_Page(2), nullptr);
}

// end is compared as an inclusive last address, and the block count as (end - start) / 128 + 1.
struct Range_Case {
    const Mem_Area *area;
    uint64_t length;
    uint32_t end;
    uint32_t blocks;
};

TEST(MemoryMap, ReadRanges)
{
    // Trace: 1000 gives end 0x4000 + 0x3E8, and 0x3E8 / 128 = 7, plus 1 makes 8 blocks. 1024 gives
    // 0x400 / 128 = 8, plus 1 makes 9. Zero, 131072 and 0xFFFFFFFF all stop at the area's last
    // address, 0x23FFF, which is 1024 blocks.
    const Range_Case cases[] = {
        {&Prog_Firmware, 1000, 0x4000 + 1000, 8}, // blocks 0x4000 .. 0x4380
        {&Prog_Firmware, 1024, 0x4000 + 1024, 9},
        {&Prog_Firmware, 0, 0x23FFF, 1024}, // 0: the whole area
        {&Prog_Firmware, 131072, 0x23FFF, 1024},
        {&Prog_Firmware, 0xFFFFFFFF, 0x23FFF, 1024}, // never past the area
        {&Prog_Project, 5, 0x24005, 1},
        {&Ext_Var, 0, 0x1FFFF, 512}, // blocks 0x10000 .. 0x1FF80
        {&Protection_Block, 0, 0x3F07F, 1},
    };
    for (const Range_Case &c : cases) {
        Transfer_Range r = Read_Range(*c.area, static_cast<uint32_t>(c.length));
        EXPECT_EQ(r.start, c.area->first) << c.area->name << " " << c.length;
        EXPECT_EQ(r.end, c.end) << c.area->name << " " << c.length;
        EXPECT_EQ(r.blocks(), c.blocks) << c.area->name << " " << c.length;
    }
}

TEST(MemoryMap, WriteRangesRefuseFilesLongerThanTheArea)
{
    // The same arithmetic, except that a length of zero writes one block at first. 131072 bytes
    // end at 0x23FFF, exactly the 1024 blocks of Prog_Firmware.
    const Range_Case cases[] = {
        {&Prog_Firmware, 1000, 0x4000 + 1000, 8},
        {&Prog_Firmware, 1024, 0x4000 + 1024, 9}, // a ninth block of zeros
        {&Prog_Firmware, 0, 0x4000, 1},           // one block of zeros
        {&Prog_Firmware, 131072, 0x23FFF, 1024},  // fills it exactly
        {&Prog_Project, 16384, 0x27FFF, 128},
        {&Prog_Project, 1024, 0x24400, 9}, // 0x24000 .. 0x24400
        {&Ext_PG, 65536, 0xFFFF, 512},
    };
    for (const Range_Case &c : cases) {
        auto r = Write_Range(*c.area, c.length);
        ASSERT_TRUE(r) << c.area->name << " " << c.length;
        EXPECT_EQ(r->start, c.area->first);
        EXPECT_EQ(r->end, c.end) << c.area->name << " " << c.length;
        EXPECT_EQ(r->blocks(), c.blocks) << c.area->name << " " << c.length;
        // The start of the last block plus its 127 further bytes must stay inside the area.
        uint32_t last_block = r->start + (r->blocks() - 1) * 128;
        EXPECT_LE(last_block + 127, c.area->last);
    }
    // One byte more than the area holds is refused; so is a length of 1 << 33 for Ext_Var, far
    // past its 512 blocks.
    EXPECT_FALSE(Write_Range(Prog_Firmware, 131073));
    EXPECT_FALSE(Write_Range(Prog_Project, 16385));
    EXPECT_FALSE(Write_Range(Ext_Var, uint64_t{1} << 33));
}

} // namespace
