/*
 * Replaces a file's contents by writing a uniquely named temporary file beside it, giving it the
 * permissions the umask allows, syncing it and renaming it over the path, so readers see either
 * the old file or the whole new one. On any failure the temporary file is unlinked and File_Error
 * carries the errno text.
 */
#include "AtomicFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

[[noreturn]] void Throw_Write_Error(const std::string &path, int err)
{
    throw File_Error(path, path + ": cannot write file: " + std::strerror(err));
}

} // namespace

void Write_File_Atomic(const std::string &path, const std::string &bytes)
{
    std::string tmp = path + ".tmpXXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        Throw_Write_Error(path, errno);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        Throw_Write_Error(path, err);
    };
    if (!Write_Full(fd, bytes.data(), bytes.size()))
        fail(errno);
    // mkstemp creates 0600; the result should be an ordinary file of the user.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
        fail(errno);
    // After a failed close the descriptor is already gone, so only the unlink is left. errno is
    // saved first because the unlink may overwrite it.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Throw_Write_Error(path, err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Throw_Write_Error(path, err);
    }
}
