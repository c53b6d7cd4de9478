#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The integer rule every reader of the configurator's files uses: leading
// blanks skipped, optional "+" or "-", then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X"; nothing may follow the digits and
// the value must fit a signed 32-bit integer. "03" is 3; " 3" is 3; "3 " fails.
std::optional<int32_t> Str_To_Int(std::string_view text);

// Str_To_Int, or def when the text is not such an integer.
int32_t Str_To_Int_Def(std::string_view text, int32_t def);
