#pragma once
// The file side of a transfer: a write takes a file block by block (the last
// block padded with zeros), a read appends each good block to a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "BootFrame.h"

// One open file, closed by Close or the destructor. Not thread-safe: the
// owner serialises its use.
class Data_File
{
  public:
    Data_File() = default;
    ~Data_File() { Close(); }
    Data_File(const Data_File &) = delete;
    Data_File &operator=(const Data_File &) = delete;

    // Creates path for writing, replacing an existing regular file. False on
    // failure (Last_Error gives errno); a pipe or device is refused without
    // waiting for it.
    bool Create(const std::string &path);
    // Opens an existing regular file for reading from its beginning. False on
    // failure; a folder, pipe or device gives EISDIR or EINVAL at once.
    bool Open_Read(const std::string &path);
    bool Is_Open() const { return fd_ >= 0; }
    int Last_Error() const { return error_; }

    // Length in bytes of the open file; nullopt when closed or unknown.
    std::optional<uint64_t> Length() const;

    // File to blocks: block := 128 zero bytes, then up to 128 bytes from the
    // current position. Returns the bytes read (0 at the end of the file) or
    // -1 on a read error.
    long Read_Block(Block_Data &block);

    // Blocks to file: appends count bytes. False on a write error.
    bool Append(const uint8_t *data, std::size_t count);

    // Closes the file if open; errors are ignored.
    void Close();

  private:
    int fd_ = -1;
    int error_ = 0;
};

// Where a read-back departs from its source.
struct Read_Back_Comparison {
    bool equal = false;
    std::optional<uint64_t> offset; // first differing offset, or where the read-back ends too early
    int source_byte = -1;
    int read_back_byte = -1; // -1 when the read-back ends before offset
    std::string problem;     // a file that could not be read, and why
};

// Compares as Compare_Files does and says where they differ. read_back is
// deleted in every case.
Read_Back_Comparison Compare_Read_Back(const std::string &source, const std::string &read_back);

// True when read_back holds source's bytes at the same positions (bytes of
// read_back after source's length are ignored; an empty source is equal).
// False when either file cannot be read. read_back is deleted in every case.
bool Compare_Files(const std::string &source, const std::string &read_back);
