// The updater's command line: up to eight parameters from the input, split at
// NUL bytes.
#include "UpdateCommandLine.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    Update_Params p = Parse_Update_Command_Line(args);
    // A read-back never runs without its write.
    if ((p.Opt_FR && !p.Opt_FW) || (p.Opt_PR && !p.Opt_PW))
        __builtin_trap();
    if (Mode_Of(p) == Update_Mode::Automatic && !p.Opt_FW && !p.Opt_PW)
        __builtin_trap();
    return 0;
}
