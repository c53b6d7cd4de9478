#pragma once
#include <optional>
#include <string>
#include <string_view>

// Serial port names. The user interface and the updater's command line name
// ports "COMn" or "\\.\COMn" (any letter case); this module is the one place
// that turns such a name into a device path. Both programs use it and nothing
// else for port names.

// The port number of "COMn" or "\\.\COMn" (any letter case, n decimal without
// leading zeros, 1 or more), or nothing when the name is not of that form.
std::optional<int> Com_Port_Number(std::string_view name);

// The device path for a port name:
//  - a COM name whose link program_dir + "/dosdevices/com<n>" exists (even
//    when it dangles) resolves to that link, so a user or a test can point a
//    COM number at any device, a pseudo-terminal included;
//  - otherwise COM1..COM32 are /dev/ttyS0..31, COM33..COM64 /dev/ttyUSB0..31,
//    COM65..COM96 /dev/ttyACM0..31;
//  - any other COM number (and "COM0", "COM07") has no device: the result is
//    empty, and opening it must fail as for a missing device;
//  - a name that is not a COM name (such as "/dev/ttyUSB0") stands as it is.
// An empty program_dir skips the link step.
std::string Resolve_Port_Name(std::string_view name, const std::string &program_dir);

// Resolve_Port_Name beside the running program (Running_Program_Dir()).
std::string Resolve_Port_Name(std::string_view name);

// The folder of the running executable (from /proc/self/exe), without a
// trailing "/"; empty when the system cannot tell.
std::string Running_Program_Dir();
