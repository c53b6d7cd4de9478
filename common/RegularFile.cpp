/*
 * Low-level file helpers that retry calls interrupted by EINTR through Uninterrupted. Open_Regular
 * rejects anything that is not a regular file, and Read_Full and Write_Full loop until short
 * transfers add up to the full count. Read_Regular_File combines them to load a whole file under a
 * size limit, throwing File_Error with the path and the cause.
 */
#include "RegularFile.h"

#include "Uninterrupted.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

[[noreturn]] void Throw_Read_Error(const std::string &path, const std::string &reason)
{
    throw File_Error(path, path + ": cannot read file: " + reason);
}

} // namespace

bool Is_Regular_File(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Open_Regular(const std::string &path, int flags, unsigned mode)
{
    // O_NONBLOCK keeps the open from blocking on a FIFO or device before fstat can reject it.
    // Directories fail with EISDIR, other non-regular files with EINVAL.
    int fd = Uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode); });
    if (fd < 0)
        return -1;
    struct stat st {
    };
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Returns the byte count, which is short only at end-of-file. On error it returns -1 with read's
// errno, and the count of bytes already read is lost.
long Read_Full(int fd, void *buffer, std::size_t count)
{
    auto *bytes = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = Uninterrupted([&] { return ::read(fd, bytes + done, count - done); });
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool Write_Full(int fd, const void *buffer, std::size_t count)
{
    const auto *bytes = static_cast<const char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = Uninterrupted([&] { return ::write(fd, bytes + done, count - done); });
        if (n < 0)
            return false;
        // A write that reports 0 bytes would loop forever, so it is reported as EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Read_Regular_File(const std::string &path, uint64_t max_bytes)
{
    int fd = Open_Regular(path, O_RDONLY);
    if (fd < 0)
        Throw_Read_Error(path, errno == EINVAL ? "not a regular file" : std::strerror(errno));
    auto fail = [&](const std::string &reason) {
        ::close(fd);
        Throw_Read_Error(path, reason);
    };
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        fail(std::strerror(errno));
    // The size is checked up front, and again while reading in case the file grows. For example,
    // with a limit of 1000, a 1200-byte file fails here before anything is read.
    if (static_cast<uint64_t>(st.st_size) > max_bytes)
        fail(too_large);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        long n = Read_Full(fd, buf, sizeof buf);
        if (n < 0)
            fail(std::strerror(errno));
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<uint64_t>(n) > max_bytes)
            fail(too_large);
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}
