/*
 * Turns file bytes into code points by the byte-order mark Decode_Text finds, with one decoder per
 * encoding, each replacing what it cannot read with U+FFFD instead of failing. To_Utf8 encodes
 * code points back to UTF-8 and replaces values that are no characters the same way.
 */
#include "TextDecode.h"

#include <cerrno>
#include <iconv.h>

namespace
{

constexpr char32_t Replacement = 0xFFFD;

std::u32string Decode_Utf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // ASCII bytes pass through as themselves.
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0, min = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF can only begin overlong or out-of-range
        // sequences, so they fall to the else branch; min catches the remaining overlong forms,
        // e.g. E0 80 80 decodes to 0, below 0x800.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Stops at the first byte that is not a continuation (10xxxxxx) or at the end of input, so
        // a truncated sequence leaves j short of i + 1 + extra.
        for (; j < s.size() && j <= i + static_cast<size_t>(extra); ++j) {
            unsigned char c = static_cast<unsigned char>(s[j]);
            if ((c & 0xC0) != 0x80)
                break;
            // Example: C3 A9 starts cp at 0x03, then (0x03 << 6) | 0x29 gives U+00E9.
            cp = (cp << 6) | (c & 0x3F);
        }
        // The range and surrogate tests reject values UTF-8 may not carry, e.g. ED A0 80, which
        // decodes to 0xD800.
        if (j != i + 1 + static_cast<size_t>(extra) || cp < min || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Skip only the lead byte, so a valid character after a broken one survives.
            out.push_back(Replacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

std::u32string Decode_Utf16(std::string_view s, bool big_endian)
{
    std::u32string out;
    out.reserve(s.size() / 2 + 1);
    auto unit = [&](size_t i) -> char32_t {
        unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        // Little-endian swaps the bytes: 41 00 reads as 0x0041.
        return big_endian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
    };
    size_t i = 0;
    while (i + 1 < s.size()) {
        char32_t u = unit(i);
        i += 2;
        // A high surrogate takes the next unit only when it is a low surrogate: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
            char32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Unpaired surrogates become U+FFFD; when a high one is followed by no low one, that next
        // unit is read again on the next turn.
        out.push_back(u >= 0xD800 && u <= 0xDFFF ? Replacement : u);
    }
    // An odd byte left at the end cannot form a unit.
    if (i < s.size())
        out.push_back(Replacement);
    return out;
}

std::u32string Decode_1252(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    // UTF-32LE output gives four little-endian bytes per character, put together in the loop
    // below.
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No conversion module: Latin-1 agrees with 1252 outside 0x80..0x9F.
        for (char c : s)
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    // Room for 4096 characters; when it fills, iconv fails with E2BIG, the loop empties it and
    // goes on where the input stopped.
    std::string buf(4096 * 4, '\0');
    char *in = const_cast<char *>(s.data());
    size_t in_left = s.size();
    while (in_left > 0) {
        char *o = buf.data();
        size_t o_left = buf.size();
        size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        // p + 3 < o reads only complete 4-byte characters iconv has written.
        for (const char *p = buf.data(); p + 3 < o; p += 4)
            out.push_back(char32_t(static_cast<unsigned char>(p[0])) |
                          char32_t(static_cast<unsigned char>(p[1])) << 8 |
                          char32_t(static_cast<unsigned char>(p[2])) << 16 |
                          char32_t(static_cast<unsigned char>(p[3])) << 24);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte with no character in 1252 keeps its value.
            out.push_back(static_cast<unsigned char>(*in));
            ++in;
            --in_left;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::u32string Decode_Text(std::string_view bytes)
{
    // A mark counts only at the very start; on shorter input substr yields shorter text that
    // cannot match, so a one-byte file is read as 1252.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Decode_Utf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Decode_Utf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Decode_Utf16(bytes.substr(2), true);
    return Decode_1252(bytes);
}

std::string To_Utf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Invalid values are replaced before the length is chosen, so the output is always valid
        // UTF-8.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = Replacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes for U+0080 to U+07FF: U+00E9 gives 0xC0 | 0x03 = C3, then 0x80 | 0x29 =
            // A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}
