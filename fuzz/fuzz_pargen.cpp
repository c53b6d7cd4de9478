// ParGen.xml: the parameter reader and the image builder on arbitrary files.
#include "AtomicFile.h"
#include "FuzzFile.h"
#include "UParGen.h"
#include "USaveBincc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = Fuzz_File(data, size, "ParGen.xml");
    try {
        Load_Par_Gen(path);
        Bank_Images images = Build_Bank_Images(path);
        (void)images;
    } catch (const File_Error &) {
        // A file that cannot be parsed is reported, which is what is expected.
    }
    return 0;
}
