#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Throw_Read_Error(const std::string &path, const std::string &reason)
{
    throw File_Error(path, path + ": cannot read file: " + reason);
}

} // namespace

bool Is_Regular_File(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Read_Regular_File(const std::string &path, uint64_t max_bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Throw_Read_Error(path, std::strerror(errno));
    auto fail = [&](const std::string &reason) {
        ::close(fd);
        Throw_Read_Error(path, reason);
    };
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    if (static_cast<uint64_t>(st.st_size) > max_bytes)
        fail(too_large);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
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
