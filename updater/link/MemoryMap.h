#pragma once
// Where the updater puts things in the device: the areas of program memory,
// the pages of external memory and the protection block, in one table that
// the link and the boot-loader simulator both use.
#include <cstdint>
#include <optional>
#include <string_view>

#include "BootFrame.h"

// The protection word a device of this family keeps in the first four bytes
// of Protection_Block (first byte most significant). The updater accepts a
// device showing this value or 0.
inline constexpr uint32_t Expected_Protection = 0x40915C3Au;

struct Mem_Area {
    std::string_view name;
    uint8_t mem_type; // Boot_Wire::MEM_PROG or Boot_Wire::MEM_EXT
    int index;        // area index (program) or page index (external); -1 for none
    uint32_t first;   // first byte address
    uint32_t last;    // last byte address, inclusive

    constexpr uint32_t size() const { return last - first + 1; }
    constexpr uint32_t blocks() const { return size() / Boot_Wire::Block_Bytes; }
    constexpr bool contains(uint32_t address) const { return address >= first && address <= last; }
};

inline constexpr Mem_Area Memory_Map[] = {
    {"Prog_Firmware", Boot_Wire::MEM_PROG, 0, 0x4000, 0x23FFF},
    {"Prog_Project", Boot_Wire::MEM_PROG, 1, 0x24000, 0x27FFF},
    {"Prog_Area_3", Boot_Wire::MEM_PROG, 2, 0x28000, 0x3BFFF},
    {"Protection_Block", Boot_Wire::MEM_PROG, -1, 0x3F000, 0x3F07F},
    {"Ext_PG", Boot_Wire::MEM_EXT, 0, 0x0000, 0xFFFF},
    {"Ext_Var", Boot_Wire::MEM_EXT, 1, 0x10000, 0x1FFFF},
};

inline constexpr const Mem_Area &Prog_Firmware = Memory_Map[0];
inline constexpr const Mem_Area &Prog_Project = Memory_Map[1];
inline constexpr const Mem_Area &Prog_Area_3 = Memory_Map[2];
inline constexpr const Mem_Area &Protection_Block = Memory_Map[3];
inline constexpr const Mem_Area &Ext_PG = Memory_Map[4];
inline constexpr const Mem_Area &Ext_Var = Memory_Map[5];

// Area of program memory by index 0..2, page of external memory by index 0..1;
// nullptr for any other index.
const Mem_Area *Prog_Area(int index);
const Mem_Area *Ext_Page(int index);

// First and last address of a transfer. Blocks go to start, start + 128, ...
// while the block's address is not above end.
struct Transfer_Range {
    uint32_t start;
    uint32_t end;

    constexpr uint32_t blocks() const { return (end - start) / Boot_Wire::Block_Bytes + 1; }
};

// A read of length bytes (0: the whole area); never beyond the area's last address.
Transfer_Range Read_Range(const Mem_Area &area, uint32_t length);

// A write of a file of file_length bytes. Refused (nullopt) when the file is
// longer than the area, so nothing is truncated and nothing spills over.
std::optional<Transfer_Range> Write_Range(const Mem_Area &area, uint64_t file_length);
