/*
 * Holds the device's program and external memories as byte vectors, both filled with the Erased
 * value at the start. The protection word is stored most significant byte first in program memory
 * at the start of the protection block. Mem maps memory type 0 to program and 1 to external and
 * throws for any other; Contains bounds each range, and Writable also limits program writes to the
 * listed areas. Load and Save copy images between a memory and a file.
 */
#include "DeviceMemory.h"

#include "AtomicFile.h"
#include "MemoryMap.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bootsim
{

Device_Memory::Device_Memory(uint32_t protection)
    : program_(Program_Size, Erased), external_(External_Size, Erased)
{
    Set_Protection(protection);
}

bool Device_Memory::Contains(uint8_t mem_type, uint32_t address, uint32_t length) const
{
    if (mem_type > 1)
        return false;
    // The sum is taken in 64 bits so an address near the top of the 32-bit range cannot wrap
    // around and pass the check. A zero length ending exactly at the memory's end counts as
    // contained.
    uint64_t end = uint64_t{address} + length;
    return end <= Mem(mem_type).size();
}

bool Device_Memory::Writable(uint8_t mem_type, uint32_t address, uint32_t length) const
{
    if (!Contains(mem_type, address, length))
        return false;
    // External memory is writable anywhere inside it, while a program range must lie entirely
    // within one of the three areas. Returning for length 0 here keeps last from wrapping below
    // address. Example: address 0x100 and length 128 give last 0x17F.
    if (mem_type == 1 || length == 0)
        return true;
    uint32_t last = address + length - 1;
    for (const Mem_Area *a : {&Prog_Firmware, &Prog_Project, &Prog_Area_3})
        if (address >= a->first && last <= a->last)
            return true;
    return false;
}

std::vector<uint8_t> Device_Memory::Read(uint8_t mem_type, uint32_t address, uint32_t length) const
{
    if (!Contains(mem_type, address, length))
        throw std::out_of_range("device memory: read outside memory " + std::to_string(mem_type));
    auto begin = Mem(mem_type).begin() + address;
    return std::vector<uint8_t>(begin, begin + length);
}

void Device_Memory::Write(uint8_t mem_type, uint32_t address, const uint8_t *data, uint32_t length)
{
    if (!Contains(mem_type, address, length))
        throw std::out_of_range("device memory: write outside memory " + std::to_string(mem_type));
    std::memcpy(Mem(mem_type).data() + address, data, length);
}

void Device_Memory::Erase_External()
{
    std::fill(external_.begin(), external_.end(), Erased);
}

uint32_t Device_Memory::Protection() const
{
    const uint8_t *p = program_.data() + Protection_Block.first;
    // Example: bytes 12 34 56 78 at the block start read as 0x12345678; Set_Protection writes the
    // bytes in the same order.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void Device_Memory::Set_Protection(uint32_t word)
{
    uint8_t *p = program_.data() + Protection_Block.first;
    p[0] = static_cast<uint8_t>(word >> 24);
    p[1] = static_cast<uint8_t>(word >> 16);
    p[2] = static_cast<uint8_t>(word >> 8);
    p[3] = static_cast<uint8_t>(word);
}

void Device_Memory::Load(uint8_t mem_type, const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The errno text reports why the open failed.
    if (!in)
        throw File_Error(path, path + ": cannot read memory image: " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw File_Error(path, path + ": cannot read memory image");
    std::vector<uint8_t> &mem = Mem(mem_type);
    if (bytes.size() > mem.size())
        throw File_Error(path, path + ": memory image of " + std::to_string(bytes.size()) +
                                   " bytes is larger than the memory (" + std::to_string(mem.size()) +
                                   " bytes)");
    // An image shorter than the memory overwrites only its start and leaves the rest unchanged; a
    // larger one was rejected above before anything was copied.
    std::copy(bytes.begin(), bytes.end(), mem.begin());
}

void Device_Memory::Save(uint8_t mem_type, const std::string &path) const
{
    const std::vector<uint8_t> &mem = Mem(mem_type);
    // The whole memory is written, whatever length was loaded, through the atomic file helper.
    Write_File_Atomic(path, std::string(mem.begin(), mem.end()));
}

std::vector<uint8_t> &Device_Memory::Mem(uint8_t mem_type)
{
    if (mem_type > 1)
        throw std::out_of_range("device memory: no memory type " + std::to_string(mem_type));
    return mem_type == 0 ? program_ : external_;
}

const std::vector<uint8_t> &Device_Memory::Mem(uint8_t mem_type) const
{
    // Reuses the non-const lookup so both versions share the same type check, and the returned
    // reference is const again.
    return const_cast<Device_Memory *>(this)->Mem(mem_type);
}

} // namespace bootsim
