// Reply bodies of the version query.
#include "USoftOptions.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int v = Conv_Version(std::string_view(reinterpret_cast<const char *>(data), size));
    if (v < -1)
        __builtin_trap();
    return 0;
}
