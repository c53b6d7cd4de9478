/*
 * Keeps a copy of one acknowledgement and matches later answers against it by length and by every
 * character from the fourth on.
 */
#include "AckShape.h"

#include "BootFrame.h"

#include <algorithm>

void Ack_Shape::Learn(std::string_view ack)
{
    if (!Is_Acknowledgement(ack) || ack.size() > Max_Chars) {
        length_ = 0;
        return;
    }
    std::copy(ack.begin(), ack.end(), chars_.begin());
    length_ = ack.size();
}

bool Ack_Shape::Matches(std::string_view received) const
{
    constexpr std::size_t skip = Boot_Wire::Ack_Mark_Offset;
    return length_ != 0 && received.size() == length_ &&
           received.substr(skip) == std::string_view(chars_.data() + skip, length_ - skip);
}
