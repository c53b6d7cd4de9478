#pragma once
// Faults the simulator injects into its replies, chosen by frame number, and
// read data it shows changed. Frames are numbered from 1 over every frame
// received, malformed ones included.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace bootsim
{

enum class Fault_Kind {
    Drop,        // no reply at all (the request is still carried out)
    Corrupt,     // read reply with a wrong checksum; acknowledgement without "O.K."
    Late,        // reply delay_ms later than usual
    Lower_Case,  // reply in lower case
    Line_Breaks, // read reply with CR LF after every 64 data characters
    Extra,       // extra text appended after the reply
    Hang_Up,     // the line is closed when the frame arrives; it is neither carried out nor answered
};

struct Fault {
    Fault_Kind kind = Fault_Kind::Drop;
    uint64_t first = 1;                                   // first frame number it applies to
    uint64_t last = std::numeric_limits<uint64_t>::max(); // last one, inclusive
    int delay_ms = 0;                                     // Late
    std::string extra = "\r\n";                           // Extra

    bool Applies(uint64_t frame) const { return frame >= first && frame <= last; }
};

// A byte that read replies show changed (XOR mask) while memory keeps it.
struct Data_Change {
    uint8_t mem_type = 0;
    uint32_t address = 0;
    uint8_t mask = 0xFF;
};

// "N", "N-M", "N-" or "all", for Late followed by ":MS", for Extra optionally
// by ":TEXT". Throws std::invalid_argument naming what is wrong.
Fault Parse_Fault(Fault_Kind kind, std::string_view text);

// Text with the escapes \r, \n, \t, \\ and \xHH. Throws std::invalid_argument.
std::string Parse_Escaped(std::string_view text);

// Where an acknowledgement is cut and how long the line is silent between its pieces.
struct Ack_Pieces {
    std::vector<std::size_t> cuts; // after this many characters, ascending
    int gap_ms = 0;
};

// "N[,N...]:MS". Throws std::invalid_argument.
Ack_Pieces Parse_Ack_Pieces(std::string_view text);

// "MEM:ADDRESS[:MASK]", numbers decimal or 0x-hexadecimal. Throws std::invalid_argument.
Data_Change Parse_Data_Change(std::string_view text);

} // namespace bootsim
