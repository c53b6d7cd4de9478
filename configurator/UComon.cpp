#include "UComon.h"

#include "IntRule.h"
#include "PortNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace
{

constexpr int Highest_Probed_Port = 256;
// Value of an address part that is not an integer: outside 0..255.
constexpr int32_t Not_An_Integer = 1000;

bool Port_Present(const std::string &device)
{
    if (device.empty())
        return false;
    // Never tcsetattr here: probing must leave the port as it is.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == EBUSY || errno == EACCES;
}

// Removes leading and trailing blanks and control characters (bytes up to 32).
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// Splits text at its first "." into the trimmed part before and the trimmed
// rest after it; false when there is no ".".
bool Split_First_Dot(std::string_view text, std::string &before, std::string_view &rest)
{
    size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    before = std::string(Trim(text.substr(0, dot)));
    rest = Trim(text.substr(dot + 1));
    return true;
}

bool Is_Octet(const std::string &part)
{
    int32_t value = Str_To_Int_Def(part, Not_An_Integer);
    return value >= 0 && value <= 255;
}

} // namespace

std::vector<std::string> EnumPorts(const std::string &program_dir)
{
    std::vector<std::string> ports;
    for (int n = 1; n <= Highest_Probed_Port; ++n) {
        if (Port_Present(Resolve_Port_Name("\\\\.\\COM" + std::to_string(n), program_dir)))
            ports.push_back(std::to_string(n));
    }
    return ports;
}

std::vector<std::string> EnumPorts()
{
    return EnumPorts(Running_Program_Dir());
}

bool Split_IP_Address(std::string_view address, std::string &part1, std::string &part2, std::string &part3,
                      std::string &part4)
{
    std::string_view rest = Trim(address);
    if (!Split_First_Dot(rest, part1, rest))
        return false;
    if (!Split_First_Dot(rest, part2, rest))
        return false;
    if (!Split_First_Dot(rest, part3, rest))
        return false;
    part4 = std::string(rest); // further dots stay in the fourth part
    return Is_Octet(part1) && Is_Octet(part2) && Is_Octet(part3) && Is_Octet(part4);
}
