// Reply bodies of the version query.
#include "USoftOptions.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Four characters by the integer rule: a sign may come first, so the
    // number lies between -999 and 9999.
    int v = Conv_Version(std::string_view(reinterpret_cast<const char *>(data), size));
    if (v < -999 || v > 9999)
        __builtin_trap();
    return 0;
}
