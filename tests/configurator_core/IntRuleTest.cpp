/*
 * Checks Str_To_Int and Str_To_Int_Def against one table of texts. Leading blanks and one sign are
 * accepted, while trailing blanks, tabs, fractions and exponents are refused. A prefix of $, x, X
 * or 0x reads hexadecimal, and the value must fit in int32.
 */
#include "IntRule.h"

#include <gtest/gtest.h>

namespace
{

struct Int_Case {
    const char *text;
    std::optional<int32_t> expected;
};

const Int_Case Int_Cases[] = {
    {"0", 0},
    {"3", 3},
    {"03", 3},
    {" 3", 3},
    {"   -12", -12},
    {"+7", 7},
    {"3 ", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"5.0", std::nullopt},
    {"abc", std::nullopt},
    {"1e3", std::nullopt},
    {"\t3", std::nullopt},
    {"$1F", 31},
    {"$1f", 31},
    {"x10", 16},
    {"X10", 16},
    {"0x10", 16},
    {"0XfF", 255},
    {"-$10", -16},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"$G", std::nullopt},
    {"12a", std::nullopt},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"00000000000000000000012", 12},
};

TEST(IntRule, TableOfTexts)
{
    for (const auto &c : Int_Cases) {
        EXPECT_EQ(Str_To_Int(c.text), c.expected) << "text: \"" << c.text << "\"";
        // Str_To_Int_Def must return its fallback exactly where Str_To_Int has no value; no case
        // expects -99, so -99 shows plainly when the fallback was taken.
        EXPECT_EQ(Str_To_Int_Def(c.text, -99), c.expected.value_or(-99)) << "text: \"" << c.text << "\"";
    }
}

} // namespace
