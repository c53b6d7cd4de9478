#pragma once
// Encoders for building language files in tests, written independently of
// the decoder under test.
#include <string>

enum class TEnc { Cp1252, Utf8_Bom, Utf16_Le, Utf16_Be };

const char *Enc_Name(TEnc enc);

// text is UTF-8; characters outside what the encoding holds must not occur.
std::string Encode(const std::string &text, TEnc enc);

bool Is_Valid_Utf8(const std::string &s);
