// Language files: reading them and applying their STR lines to the text table.
#include "ULanguage.h"

#include "IntRule.h"
#include "RegularFile.h"
#include "TextDecode.h"

#include <string_view>

namespace
{

constexpr char32_t Delimiter = 0x00B6; // the pilcrow

bool Is_Blank(char32_t c)
{
    return c <= 32;
}

std::u32string_view Trim(std::u32string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && Is_Blank(s[b]))
        ++b;
    while (e > b && Is_Blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The index text as the integer rule sees it; a character outside ASCII can
// never be part of a number.
std::string Narrow(std::u32string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

void Apply_Line(std::u32string_view raw)
{
    std::u32string_view line = Trim(raw);
    if (line.substr(0, 3) != U"STR")
        return;
    // The index ends two characters before the first "=": the character
    // directly in front of it is the separator, so "STR12=x" addresses 1.
    size_t eq = line.find(U'=');
    if (eq == std::u32string_view::npos || eq < 5)
        return;
    std::u32string_view index_text = Trim(line.substr(3, eq - 4));
    std::optional<int32_t> index = Str_To_Int(Narrow(index_text));
    if (!index || *index < 0 || *index >= App.Lang_Count ||
        static_cast<size_t>(*index) >= App.Lang_Strings.size())
        return;

    std::u32string_view value = Trim(line.substr(eq + 1));
    if (value.empty())
        return;
    size_t remark = value.find(U"/#/");
    if (remark != std::u32string_view::npos) {
        value = Trim(value.substr(0, remark));
        if (value.empty())
            return;
    }
    if (value.front() == Delimiter)
        value.remove_prefix(1);
    size_t end = value.find(Delimiter);
    if (end != std::u32string_view::npos)
        value = value.substr(0, end);
    App.Lang_Strings[static_cast<size_t>(*index)] = To_Utf8(value);
}

} // namespace

bool Load_Lng_File(const std::string &path)
{
    std::string bytes;
    try {
        bytes = Read_Regular_File(path, Max_Lng_File_Bytes);
    } catch (const File_Error &) {
        return false;
    }
    const std::u32string text = Decode_Text(bytes);
    bytes.clear();
    bytes.shrink_to_fit();

    // Lines end at CR, LF or CR LF.
    std::u32string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find_first_of(U"\r\n");
        if (end == std::u32string_view::npos) {
            Apply_Line(rest);
            break;
        }
        Apply_Line(rest.substr(0, end));
        size_t next = end + 1;
        if (rest[end] == U'\r' && next < rest.size() && rest[next] == U'\n')
            ++next;
        rest.remove_prefix(next);
    }
    return true;
}

std::string Lng_File_Path(const std::string &language_name)
{
    return App.Language_Dir + "/" + language_name + Lng_Extension;
}

void Load_Language()
{
    Load_Default_Texts();
    // A name from Velunor.xml must not reach a file outside the language folder.
    std::string path = Lng_File_Path(App.Language_Name);
    if (Is_Plain_Name(App.Language_Name) && Is_Regular_File(path)) {
        Load_Lng_File(path);
        return;
    }
    App.Language_Name = Default_Language;
    path = Lng_File_Path(App.Language_Name);
    if (Is_Regular_File(path))
        Load_Lng_File(path);
}
