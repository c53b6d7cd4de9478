/*
 * Parses integers by hand to the rule IntRule.h states: Str_To_Int walks the text once, settling
 * sign and base before any digit, and Str_To_Int_Def only supplies the fallback.
 */
#include "IntRule.h"

namespace
{

int Digit_Value(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // Digits beyond the base give -1, so "A" is rejected in base 10 but is 10 in base 16.
    return v < base ? v : -1;
}

} // namespace

std::optional<int32_t> Str_To_Int(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }

    // Empty text, or a sign or prefix with nothing after it such as "-" or "$", is not a number.
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a magnitude; -2147483648 must still fit.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = Digit_Value(text[i], base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        // Checked after every digit, so value never grows much past 2^31: "2147483648" fails,
        // while "-2147483648" gives the smallest int32_t.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t Str_To_Int_Def(std::string_view text, int32_t def)
{
    return Str_To_Int(text).value_or(def);
}
