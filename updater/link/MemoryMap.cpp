/*
 * Looks up areas in Memory_Map and turns a requested length into the inclusive address range a
 * transfer covers.
 */
#include "MemoryMap.h"

#include <algorithm>

const Mem_Area *Prog_Area(int index)
{
    for (const Mem_Area &a : Memory_Map)
        if (a.mem_type == Boot_Wire::MEM_PROG && a.index >= 0 && a.index == index)
            return &a;
    return nullptr;
}

const Mem_Area *Ext_Page(int index)
{
    for (const Mem_Area &a : Memory_Map)
        if (a.mem_type == Boot_Wire::MEM_EXT && a.index >= 0 && a.index == index)
            return &a;
    return nullptr;
}

Transfer_Range Read_Range(const Mem_Area &area, uint32_t length)
{
    if (length == 0)
        return {area.first, area.last};
    // Added in 64 bits so first + length cannot wrap. Example: Prog_Project with length 0x100
    // gives 0x24000..0x24100.
    uint64_t end = std::min<uint64_t>(uint64_t{area.first} + length, area.last);
    return {area.first, static_cast<uint32_t>(end)};
}

std::optional<Transfer_Range> Write_Range(const Mem_Area &area, uint64_t file_length)
{
    // A file exactly as long as the area passes.
    if (file_length > area.size())
        return std::nullopt;
    uint64_t end = std::min<uint64_t>(uint64_t{area.first} + file_length, area.last);
    return Transfer_Range{area.first, static_cast<uint32_t>(end)};
}
