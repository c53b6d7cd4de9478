/*
 * Turns option text into fault, escape, acknowledgement-piece and data-change settings, and each
 * parser throws std::invalid_argument with a message that names the bad part. Every number goes
 * through one helper that accepts decimal or 0x-prefixed hexadecimal and refuses trailing
 * characters, so all four parsers share the same number rules. The parsers keep no state and can
 * be called in any order.
 */
#include "Fault.h"

#include <charconv>
#include <stdexcept>

namespace bootsim
{

namespace
{

// Parses the whole text as an unsigned 64-bit number, so "0x1F" gives 31 and "12" gives 12. A bare
// "0x" keeps its prefix because the prefix test needs more than two characters, so it then fails
// as decimal at the 'x'.
uint64_t Number(std::string_view text, std::string_view what)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first non-digit, and comparing end with the text's end turns a
    // partial parse such as "12a" into an error; empty text, overflow and a sign also throw.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("bad " + std::string(what) + " \"" + std::string(text) + "\"");
    return value;
}

} // namespace

// Splits at the first colon into a frame range and a parameter, so Late with "3-5:200" gives first
// 3, last 5 and a delay of 200. The text "all" leaves the defaults, which run from frame 1 to the
// largest frame number.
Fault Parse_Fault(Fault_Kind kind, std::string_view text)
{
    Fault f;
    f.kind = kind;
    std::string_view frames = text;
    std::string_view param;
    bool has_param = false;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        frames = text.substr(0, colon);
        param = text.substr(colon + 1);
        has_param = true;
    }
    if (frames != "all") {
        auto dash = frames.find('-');
        // With no dash, substr(0, npos) takes the whole text, so "7" gives first and last 7. "7-"
        // leaves last at its default, so the fault applies from frame 7 on, and "-5" throws on the
        // empty first number.
        f.first = Number(frames.substr(0, dash), "frame number");
        if (dash != std::string_view::npos && dash + 1 < frames.size())
            f.last = Number(frames.substr(dash + 1), "frame number");
        else if (dash == std::string_view::npos)
            f.last = f.first;
        // Frame 0 is refused because frames count from 1, and a reversed range such as "5-3" fails
        // here.
        if (f.first == 0 || f.last < f.first)
            throw std::invalid_argument("bad frame range \"" + std::string(frames) +
                                        "\" (frames count from 1)");
    }
    if (kind == Fault_Kind::Late) {
        if (!has_param)
            throw std::invalid_argument("late reply needs FRAMES:MS, got \"" + std::string(text) + "\"");
        uint64_t ms = Number(param, "delay");
        // The one-hour limit of 3600000 ms keeps the cast to int below in range.
        if (ms > 3600000)
            throw std::invalid_argument("delay " + std::string(param) + " ms is more than an hour");
        f.delay_ms = static_cast<int>(ms);
    } else if (kind == Fault_Kind::Extra) {
        if (has_param)
            f.extra = std::string(param);
    } else if (has_param) {
        throw std::invalid_argument("unexpected \":" + std::string(param) + "\"");
    }
    return f;
}

// Copies plain characters through and replaces each backslash escape, so "a\x20b\n" gives "a b"
// followed by a newline.
std::string Parse_Escaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash as the last character throws here, before anything is read past the end.
        if (++i == text.size())
            throw std::invalid_argument("text ends in the middle of an escape");
        switch (text[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x':
            // Two characters must follow the x. Number then checks that both are hexadecimal, so
            // "\x4" at the end and "\xG1" both throw.
            if (i + 2 >= text.size())
                throw std::invalid_argument("\\x needs two hexadecimal digits");
            out += static_cast<char>(Number("0x" + std::string(text.substr(i + 1, 2)), "escape \\x"));
            // Skips the two digits, and the loop's own increment then steps past the second one.
            i += 2;
            break;
        default:
            throw std::invalid_argument("unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

// The cuts before the colon are comma-separated character counts, so "8,16:50" gives cuts 8 and 16
// with a 50 ms gap.
Ack_Pieces Parse_Ack_Pieces(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        throw std::invalid_argument("pieces need CUTS:MS, got \"" + std::string(text) + "\"");
    Ack_Pieces p;
    std::string_view cuts = text.substr(0, colon);
    while (!cuts.empty()) {
        auto comma = cuts.find(',');
        uint64_t cut = Number(cuts.substr(0, comma), "cut");
        // Each cut must be from 1 to 1024 and greater than the one before, so "8,8" and "16,8"
        // throw, and an empty piece as in "8,,16" fails in Number.
        if (cut == 0 || cut > 1024 || (!p.cuts.empty() && cut <= p.cuts.back()))
            throw std::invalid_argument("cuts count characters from 1 to 1024, ascending");
        p.cuts.push_back(static_cast<std::size_t>(cut));
        cuts = comma == std::string_view::npos ? std::string_view{} : cuts.substr(comma + 1);
    }
    uint64_t gap = Number(text.substr(colon + 1), "gap");
    // Text such as ":50" yields no cuts and is refused here, after the gap was parsed; the 60000
    // ms cap keeps the int cast in range.
    if (p.cuts.empty() || gap > 60000)
        throw std::invalid_argument("pieces need at least one cut and a gap up to 60000 ms");
    p.gap_ms = static_cast<int>(gap);
    return p;
}

// Splits at up to two colons, so "1:0x100" gives memory 1, address 0x100 and the default mask
// 0xFF, while "0:16:0x0F" gives a mask of 0x0F.
Data_Change Parse_Data_Change(std::string_view text)
{
    auto c1 = text.find(':');
    if (c1 == std::string_view::npos)
        throw std::invalid_argument("change needs MEM:ADDRESS, got \"" + std::string(text) + "\"");
    auto c2 = text.find(':', c1 + 1);
    Data_Change d;
    uint64_t mem = Number(text.substr(0, c1), "memory type");
    uint64_t address =
        Number(text.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1), "address");
    uint64_t mask = c2 == std::string_view::npos ? 0xFF : Number(text.substr(c2 + 1), "mask");
    // A mask of 0 would change nothing, so it is refused, and these range checks keep the
    // narrowing casts below exact.
    if (mem > 1 || address > 0xFFFFFF || mask == 0 || mask > 0xFF)
        throw std::invalid_argument("change \"" + std::string(text) +
                                    "\": memory 0 or 1, address up to 0xFFFFFF, mask 1 to 0xFF");
    d.mem_type = static_cast<uint8_t>(mem);
    d.address = static_cast<uint32_t>(address);
    d.mask = static_cast<uint8_t>(mask);
    return d;
}

} // namespace bootsim
