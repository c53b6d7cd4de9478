// Remembered device addresses.
#include "UComon.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string p[4];
    if (Split_IP_Address(text, p[0], p[1], p[2], p[3]))
        for (const std::string &part : p)
            if (part.empty())
                __builtin_trap(); // an accepted address has four numbers
    return 0;
}
