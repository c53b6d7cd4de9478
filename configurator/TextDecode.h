#pragma once
// Decoding of the 8-bit and Unicode text files the configurator reads
// (language files), to code points, and back to UTF-8 for storage.
#include <string>
#include <string_view>

// Code points of a whole file. A UTF-8 byte-order mark selects UTF-8, FF FE
// UTF-16 LE, FE FF UTF-16 BE (the mark itself is dropped); anything else is
// Windows-1252. Invalid sequences, lone surrogates and a dangling odd byte
// become U+FFFD; the 1252 bytes without a character keep their own value
// (0x81 gives U+0081), as the system conversion of that code page does.
std::u32string Decode_Text(std::string_view bytes);

// UTF-8 of code points; values that are not characters become U+FFFD.
std::string To_Utf8(std::u32string_view text);
