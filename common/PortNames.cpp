/*
 * Turns COM-style port names into device paths. Is_Com_Shaped strips an optional "\\.\" prefix and
 * requires "com" in any case followed by digits only. Com_Port_Number then rejects leading zeros
 * and more than nine digits. Resolve_Port_Name tries a dosdevices link beside the program before
 * the fixed ranges; names that are not COM-shaped pass through unchanged. For example, COM34 falls
 * in the second range and becomes /dev/ttyUSB1.
 */
#include "PortNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>

namespace
{

// First COM number, first device number and device prefix of each fixed range.
struct Port_Range {
    int first_com;
    int count;
    const char *prefix;
};
// COM n in [first_com, first_com + count) maps to prefix + (n - first_com).
constexpr std::array<Port_Range, 3> Fixed_Ranges{{
    {1, 32, "/dev/ttyS"},
    {33, 32, "/dev/ttyUSB"},
    {65, 32, "/dev/ttyACM"},
}};

bool Starts_With_No_Case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Whether the text is "COM" + digits after the optional "\\.\" prefix.
bool Is_Com_Shaped(std::string_view name, std::string_view &digits)
{
    if (name.substr(0, 4) == "\\\\.\\")
        name.remove_prefix(4);
    // A size of 3 means "COM" with no digits after it.
    if (!Starts_With_No_Case(name, "com") || name.size() == 3)
        return false;
    digits = name.substr(3);
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

std::optional<int> Com_Port_Number(std::string_view name)
{
    std::string_view digits;
    // At most nine digits keeps n at 999999999 or less, within int.
    if (!Is_Com_Shaped(name, digits) || digits[0] == '0' || digits.size() > 9)
        return std::nullopt;
    int n = 0;
    for (char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

std::string Resolve_Port_Name(std::string_view name, const std::string &program_dir)
{
    std::string_view digits;
    // COM-shaped names with no valid number, such as COM0 or COM07, resolve to an empty path.
    if (!Is_Com_Shaped(name, digits))
        return std::string(name);
    auto number = Com_Port_Number(name);
    if (!number)
        return {};
    const int n = *number;
    if (!program_dir.empty()) {
        std::string link = program_dir + "/dosdevices/com" + std::to_string(n);
        struct stat st;
        // lstat, not stat, so a link counts even when its target is missing.
        if (lstat(link.c_str(), &st) == 0)
            return link;
    }
    for (const Port_Range &range : Fixed_Ranges) {
        if (n >= range.first_com && n < range.first_com + range.count)
            return range.prefix + std::to_string(n - range.first_com);
    }
    return {};
}

std::string Resolve_Port_Name(std::string_view name)
{
    return Resolve_Port_Name(name, Running_Program_Dir());
}

std::string Running_Program_Dir()
{
    std::string buffer(4096, '\0');
    // readlink does not add a NUL, and a result that fills the buffer may have been cut short, so
    // it is treated as unknown. An executable directly under "/" gives slash 0 and an empty
    // folder.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<size_t>(n));
    size_t slash = buffer.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string() : buffer.substr(0, slash);
}
