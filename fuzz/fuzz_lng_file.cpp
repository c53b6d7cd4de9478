// Language files: decoding (byte-order marks, UTF-16, Windows-1252) and the
// line reader that overlays the text table.
#include "FuzzFile.h"
#include "TextDecode.h"
#include "ULanguage.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    To_Utf8(Decode_Text(bytes));
    Load_Default_Texts();
    Load_Lng_File(Fuzz_File(data, size, "x.lng"));
    // The table keeps its size whatever the file says.
    if (App.Lang_Count != Lang_Table_Size || App.Lang_Strings.size() != static_cast<size_t>(Lang_Table_Size))
        __builtin_trap();
    return 0;
}
