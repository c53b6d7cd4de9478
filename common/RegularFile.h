#pragma once
#include "AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Regular files, opened so that a fifo or a device put in a file's place can
// neither hold the caller nor take its data. Reads and writes here go on
// after a signal interrupts them; the rest of both programs relies on that.

// True when path names a regular file (or a link to one).
bool Is_Regular_File(const std::string &path);

// Opens path with flags (O_CLOEXEC and O_NONBLOCK added; the latter has no
// effect on a regular file) and keeps it only when it is a regular file: the
// descriptor, or -1 with errno set (EISDIR for a folder, EINVAL for anything
// else that is not a regular file). mode applies when O_CREAT creates it.
int Open_Regular(const std::string &path, int flags, unsigned mode = 0666);

// Reads count bytes, or fewer at the end of the file: the bytes read, or -1
// with errno set.
long Read_Full(int fd, void *buffer, std::size_t count);

// Writes all count bytes: true, or false with errno set (EIO when the system
// takes nothing).
bool Write_Full(int fd, const void *buffer, std::size_t count);

// The whole content of a regular file. It is opened without blocking, so a
// fifo put in the file's place cannot hold the caller, and anything that is
// not a regular file, or holds more than max_bytes, is refused. Throws
// File_Error ("<path>: cannot read file: <reason>").
std::string Read_Regular_File(const std::string &path, uint64_t max_bytes = UINT64_MAX);
