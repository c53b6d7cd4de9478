// The command-line splitter, and the updater's command line built from a
// configuration folder of any name: it always splits into the seven
// parameters it was built from, or the name is refused before.
#include "UBootSer.h"
#include "UStartProgram.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    Split_Command_Line(text);

    const std::string conf = "/p/" + text;
    if (Path_Unfit_For_Command_Line("/m", conf))
        return 0;
    std::vector<std::string> args =
        Split_Command_Line(Build_Update_Command_Line("COM3", {true, false, true, false}, "/m", conf));
    if (args.size() != 7 || args[5] != "/m/sim40915.sim" || args[6] != conf + "/bin/bank.bin")
        __builtin_trap();
    return 0;
}
