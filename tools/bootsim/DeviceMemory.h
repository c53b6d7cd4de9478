#pragma once
// The simulated device's memories: program memory with the protection word in
// its protection block, and external memory. Not thread-safe; the simulator
// guards it with its own lock.
#include <cstdint>
#include <string>
#include <vector>

namespace bootsim
{

class Device_Memory
{
  public:
    static constexpr uint32_t Program_Size = 0x40000;  // 256 KiB, up to the protection block and beyond
    static constexpr uint32_t External_Size = 0x20000; // the PG and Var pages
    static constexpr uint8_t Erased = 0xFF;

    // Both memories erased, the protection word set.
    explicit Device_Memory(uint32_t protection);

    // mem_type 0 program, 1 external; false for any other type or a range
    // that does not lie inside the memory.
    bool Contains(uint8_t mem_type, uint32_t address, uint32_t length) const;
    // Boot loader, protection block and the unused top of program memory
    // are not writable by frames; external memory is.
    bool Writable(uint8_t mem_type, uint32_t address, uint32_t length) const;

    // Both require Contains(); they throw std::out_of_range otherwise.
    std::vector<uint8_t> Read(uint8_t mem_type, uint32_t address, uint32_t length) const;
    void Write(uint8_t mem_type, uint32_t address, const uint8_t *data, uint32_t length);

    void Erase_External();
    uint32_t Protection() const;
    void Set_Protection(uint32_t word);

    // The whole memory as one flat image from address 0. Load takes a file of
    // at most the memory's size (the rest stays as it was); throws File_Error.
    void Load(uint8_t mem_type, const std::string &path);
    void Save(uint8_t mem_type, const std::string &path) const;

  private:
    std::vector<uint8_t> &Mem(uint8_t mem_type);
    const std::vector<uint8_t> &Mem(uint8_t mem_type) const;

    std::vector<uint8_t> program_;
    std::vector<uint8_t> external_;
};

} // namespace bootsim
