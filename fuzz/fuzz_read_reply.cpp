// What the device sends back: read replies and acknowledgements.
#include "AckShape.h"
#include "BootFrame.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view received(reinterpret_cast<const char *>(data), size);
    Read_Reply r = Decode_Read_Reply(received);
    // A block is taken only whole; nothing is decoded past a block.
    if ((r.ok && r.length != Boot_Wire::Block_Bytes) || r.length > Boot_Wire::Block_Bytes)
        __builtin_trap();
    const bool ack = Is_Acknowledgement(received);
    Ack_Shape shape;
    shape.Learn(received);
    // Only an acknowledgement is learned, and it then matches itself.
    if (shape.Length() != 0 && (!ack || !shape.Matches(received)))
        __builtin_trap();
    return 0;
}
