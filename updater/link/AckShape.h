#pragma once
// The device's own acknowledgement, learned from one that was taken whole
// (after the line had been quiet), so that the following ones can be taken
// the moment their last character arrives instead of after a quiet interval.
// Only an answer of the same length whose characters from the fourth on are
// the learned ones matches; anything else is left to the quiet rule.
//
// Fixed storage: learning and matching never allocate. One thread (the link's).
#include <array>
#include <cstddef>
#include <string_view>

class Ack_Shape
{
  public:
    // Longer acknowledgements are not learned; they always wait for quiet.
    static constexpr std::size_t Max_Chars = 64;

    // ack: a whole answer that is an acknowledgement (characters 4 to 7 "O.K.").
    // Anything else, or one longer than Max_Chars, forgets what was learned.
    void Learn(std::string_view ack);
    void Forget() { length_ = 0; }
    // True when received is exactly the learned acknowledgement (the first
    // three characters, which the device may vary, not examined).
    bool Matches(std::string_view received) const;
    // Length of the learned acknowledgement; 0 while none is learned.
    std::size_t Length() const { return length_; }

  private:
    std::array<char, Max_Chars> chars_{};
    std::size_t length_ = 0;
};
