/*
 * Stores each enumerator as one bit, 1 shifted left by its underlying value, in a single unsigned,
 * so membership, Include, Exclude and & are plain bit operations that also work in constant
 * expressions. Enumerator values must lie in 0 to 31.
 */
#pragma once
#include <initializer_list>

// A set of values of a small enumeration (at most 32 values), kept as bits.
template <typename E> class Enum_Set
{
  public:
    constexpr Enum_Set() = default;
    constexpr Enum_Set(std::initializer_list<E> items)
    {
        for (E item : items)
            bits_ |= Bit(item);
    }

    constexpr bool Has(E item) const { return (bits_ & Bit(item)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr unsigned Bits() const { return bits_; }
    constexpr Enum_Set &Include(E item)
    {
        bits_ |= Bit(item);
        return *this;
    }
    constexpr Enum_Set &Exclude(E item)
    {
        bits_ &= ~Bit(item);
        return *this;
    }

    friend constexpr bool operator==(Enum_Set a, Enum_Set b) { return a.bits_ == b.bits_; }
    friend constexpr Enum_Set operator&(Enum_Set a, Enum_Set b)
    {
        Enum_Set r;
        r.bits_ = a.bits_ & b.bits_;
        return r;
    }

  private:
    // For example, evTxEmpty has value 8 and becomes bit 0x100.
    static constexpr unsigned Bit(E item) { return 1u << static_cast<unsigned>(item); }
    unsigned bits_ = 0;
};
