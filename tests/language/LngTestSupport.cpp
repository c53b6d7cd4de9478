/*
 * Builds language-file bytes from UTF-8 test text in Windows-1252, UTF-8 with a mark, or UTF-16 LE
 * or BE with a mark, and checks strings for valid UTF-8. Code_Points assumes well-formed input and
 * does no checking of its own. Is_Valid_Utf8 refuses bad lead and continuation bytes, cut
 * sequences, overlong forms, surrogates and values above U+10FFFF.
 */
#include "LngTestSupport.h"

#include <stdexcept>
#include <vector>

namespace
{

std::vector<char32_t> Code_Points(const std::string &s)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte sets the number of continuation bytes; for example, 0xC3 gives 1, 0xE2
        // gives 2 and 0xF0 gives 3.
        int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n + 1;
    }
    return out;
}

char To_1252(char32_t c)
{
    // ASCII and the Latin-1 range 0xA0 to 0xFF keep their value as the byte; of 0x80 to 0x9F, only
    // the euro sign is supported.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    if (c == 0x20AC)
        return '\x80';
    // Throws, so that test text holding a character 1252 cannot encode fails loudly.
    throw std::invalid_argument("no 1252 byte for this test character");
}

} // namespace

const char *Enc_Name(TEnc enc)
{
    switch (enc) {
    case TEnc::Cp1252:
        return "1252";
    case TEnc::Utf8_Bom:
        return "UTF-8 BOM";
    case TEnc::Utf16_Le:
        return "UTF-16 LE";
    case TEnc::Utf16_Be:
        return "UTF-16 BE";
    }
    return "?";
}

std::string Encode(const std::string &text, TEnc enc)
{
    if (enc == TEnc::Utf8_Bom)
        return "\xEF\xBB\xBF" + text;
    std::string out;
    if (enc == TEnc::Cp1252) {
        for (char32_t c : Code_Points(text))
            out.push_back(To_1252(c));
        return out;
    }
    bool be = enc == TEnc::Utf16_Be;
    auto unit = [&](unsigned u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += be ? std::string{hi, lo} : std::string{lo, hi};
    };
    // The mark FEFF comes first in the chosen byte order, so LE starts with FF FE.
    unit(0xFEFF);
    for (char32_t c : Code_Points(text)) {
        if (c >= 0x10000) {
            // Characters above the basic plane become a surrogate pair; for example, U+1F600 minus
            // 0x10000 is 0xF600, which gives D800 + 0x3D = D83D, then DC00 + 0x200 = DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

bool Is_Valid_Utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int n;
        char32_t cp, min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, cp = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            // A sequence cut off by the end of the string is invalid.
            if (i + k >= s.size())
                return false;
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // min refuses overlong forms, for example E0 80 80, which decodes to 0, below 0x800; F4 90
        // 80 80 decodes to 0x110000, above the limit.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}
