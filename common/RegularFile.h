#pragma once
#include "AtomicFile.h"

#include <cstdint>
#include <string>

// True when path names a regular file (or a link to one).
bool Is_Regular_File(const std::string &path);

// The whole content of a regular file. It is opened without blocking, so a
// fifo put in the file's place cannot hold the caller, and anything that is
// not a regular file, or holds more than max_bytes, is refused. Throws
// File_Error ("<path>: cannot read file: <reason>").
std::string Read_Regular_File(const std::string &path, uint64_t max_bytes = UINT64_MAX);
