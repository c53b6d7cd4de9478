/*
 * Wraps one file descriptor for block-wise reading and appending, and remembers the errno of the
 * last failure. It also compares a source file with its read-back copy chunk by chunk, then
 * deletes the copy. Files are opened through Open_Regular, and whole transfers go through
 * Read_Full and Write_Full.
 */
#include "DataFile.h"

#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool Data_File::Create(const std::string &path)
{
    // Closing first means a second Create or Open_Read never leaks the previous descriptor.
    Close();
    // Only a regular file: a pipe or a terminal could block the link's writes.
    fd_ = Open_Regular(path, O_WRONLY | O_CREAT | O_TRUNC);
    error_ = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

bool Data_File::Open_Read(const std::string &path)
{
    Close();
    fd_ = Open_Regular(path, O_RDONLY);
    error_ = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

std::optional<uint64_t> Data_File::Length() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

long Data_File::Read_Block(Block_Data &block)
{
    // Zeroing first pads a short final block: 40 bytes read leave bytes 40 to 127 at zero.
    block.fill(0);
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    long n = Read_Full(fd_, block.data(), block.size());
    if (n < 0)
        error_ = errno;
    return n;
}

bool Data_File::Append(const uint8_t *data, std::size_t count)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (!Write_Full(fd_, data, count)) {
        error_ = errno;
        return false;
    }
    return true;
}

void Data_File::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Read_Back_Comparison Compare_Read_Back(const std::string &source, const std::string &read_back)
{
    Read_Back_Comparison c;
    int src = Open_Regular(source, O_RDONLY);
    // errno is saved right after each open, since the second open may overwrite it.
    int src_error = errno;
    int back = Open_Regular(read_back, O_RDONLY);
    int back_error = errno;
    if (src < 0) {
        c.problem = "cannot read " + source + ": " + std::strerror(src_error);
    } else if (back < 0) {
        c.problem = "cannot read " + read_back + ": " + std::strerror(back_error);
    } else {
        constexpr std::size_t Chunk = 64 * 1024;
        std::vector<uint8_t> a(Chunk), b(Chunk);
        uint64_t offset = 0;
        c.equal = true;
        for (;;) {
            // The read-back is asked for only as many bytes as the source chunk gave, so read-back
            // bytes after the source's end are never read.
            long n = Read_Full(src, a.data(), Chunk);
            if (n < 0) {
                c.equal = false;
                c.problem = "cannot read " + source + ": " + std::strerror(errno);
                break;
            }
            // An empty source ends the loop at once, with equal still true.
            if (n == 0)
                break;
            long m = Read_Full(back, b.data(), static_cast<std::size_t>(n));
            if (m < 0) {
                c.equal = false;
                c.problem = "cannot read " + read_back + ": " + std::strerror(errno);
                break;
            }
            // Only the bytes both chunks hold are compared here; a shorter read-back chunk is
            // handled below.
            long common = std::min(n, m);
            auto at = std::mismatch(a.begin(), a.begin() + common, b.begin());
            if (at.first != a.begin() + common) {
                c.equal = false;
                c.offset = offset + static_cast<uint64_t>(at.first - a.begin());
                c.source_byte = *at.first;
                c.read_back_byte = *at.second;
                break;
            }
            // The read-back ended first: offset marks where it stops, and read_back_byte stays -1.
            if (m < n) {
                c.equal = false;
                c.offset = offset + static_cast<uint64_t>(m); // the read-back ends here
                c.source_byte = a[static_cast<std::size_t>(m)];
                break;
            }
            offset += static_cast<uint64_t>(n);
        }
    }
    if (src >= 0)
        ::close(src);
    if (back >= 0)
        ::close(back);
    ::unlink(read_back.c_str());
    return c;
}

bool Compare_Files(const std::string &source, const std::string &read_back)
{
    return Compare_Read_Back(source, read_back).equal;
}
