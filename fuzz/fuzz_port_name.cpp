// Serial port names as the updater's command line and the links give them.
#include "PortNames.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string name(reinterpret_cast<const char *>(data), size);
    std::optional<int> n = Com_Port_Number(name);
    if (n && *n < 1)
        __builtin_trap();
    std::string device = Resolve_Port_Name(name, "");
    // A COM name never resolves to something the user typed.
    if (n && !device.empty() && device.rfind("/dev/tty", 0) != 0)
        __builtin_trap();
    return 0;
}
