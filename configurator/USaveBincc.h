#pragma once
#include "AtomicFile.h"

#include <array>
#include <cstdint>
#include <string>

// The two configuration images sent to the device instead of ParGen.xml.
// bank: the port settings as list indexes (serial baud, serial parity, M-Bus
// baud, M-Bus parity, 0). bank_K: the 2048-byte parameter block with baud
// rates in bit/s, parity codes, Ethernet addresses, fixed constants and a
// byte-sum checksum at offset 2044. Numbers are little-endian.
struct Bank_Images {
    std::array<uint8_t, 5> bank{};
    std::array<uint8_t, 2048> bank_K{};
};

// Builds both images from the ParGen.xml at pargen_file. A missing file gives
// the images' initial values; an element that is absent or not an integer
// takes its own default. Throws File_Error when the file exists but cannot be
// read or is not well-formed.
Bank_Images Build_Bank_Images(const std::string &pargen_file);

// Writes conf_dir/bin/bank.bin (5 bytes) and conf_dir/bin/bank_K.bin (2048
// bytes), each replaced atomically, creating the bin folder when it is missing.
// Both files are attempted; the first failure is then thrown as File_Error with
// the path and reason.
void Write_Bank_Files(const Bank_Images &images, const std::string &conf_dir);
