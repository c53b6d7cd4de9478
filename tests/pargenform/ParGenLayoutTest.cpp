// The dialog's layout and validation rules, without a window.
#include "UParGenLayout.h"

#include <gtest/gtest.h>

namespace
{

constexpr bool E = true;  // expanded
constexpr bool C = false; // collapsed

// The expected numbers follow one rule: the first group's top is 70, each next group starts 6
// below the previous bottom, expanded heights are 58, 92, 92 and 190 and collapsed ones 26, the
// buttons sit 13 below the last shown group, and the client height adds 41. For example, all
// expanded with Ethernet gives 330 + 190 + 13 = 533, then 533 + 41 = 574.
TEST(ParGenLayout, PositionsAndClientSizes)
{
    struct Case {
        const char *what;
        int device;
        std::array<bool, 4> expanded;
        std::array<int, 4> tops;    // Ethernet's ignored when hidden
        std::array<int, 4> heights; // idem
        bool ethernet;
        int buttons, client_height;
    };
    // Device 1 has Ethernet and device 0 hides it. Device -1, with nothing selected, is laid out
    // with Ethernet shown, whereas Check_Par_Gen treats -1 as a device without Ethernet.
    const Case cases[] = {
        {"all expanded, no Ethernet", 0, {E, E, E, E}, {70, 134, 232, 0}, {58, 92, 92, 0}, false, 337, 378},
        {"all expanded, Ethernet", 1, {E, E, E, E}, {70, 134, 232, 330}, {58, 92, 92, 190}, true, 533, 574},
        {"all collapsed, Ethernet", 1, {C, C, C, C}, {70, 102, 134, 166}, {26, 26, 26, 26}, true, 205, 246},
        {"all collapsed, no Ethernet", 0, {C, C, C, C}, {70, 102, 134, 0}, {26, 26, 26, 0}, false, 173, 214},
        {"Serial collapsed, no Ethernet",
         0,
         {E, C, E, E},
         {70, 134, 166, 0},
         {58, 26, 92, 0},
         false,
         271,
         312},
        {"Ethernet collapsed", 1, {E, E, E, C}, {70, 134, 232, 330}, {58, 92, 92, 26}, true, 369, 410},
        {"no device selected shows Ethernet",
         -1,
         {E, E, E, E},
         {70, 134, 232, 330},
         {58, 92, 92, 190},
         true,
         533,
         574},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TParGen_Layout_Input in;
        in.Device_Index = c.device;
        in.Expanded = c.expanded;
        for (int g = 0; g < 4; ++g) {
            // A collapsed group comes with the 26 its collapse gave it; an
            // expanded one with anything (it is recomputed).
            in.Height[g] = c.expanded[g] ? 999 : ParGen_Collapsed_Height;
        }
        const TParGen_Layout out = RePosition_Objects_018(in);
        EXPECT_EQ(out.Ethernet_Shown, c.ethernet);
        const int shown = c.ethernet ? 4 : 3;
        for (int g = 0; g < shown; ++g) {
            EXPECT_EQ(out.Top[g], c.tops[g]) << "group " << g;
            EXPECT_EQ(out.Height[g], c.heights[g]) << "group " << g;
        }
        EXPECT_EQ(out.Buttons_Top, c.buttons);
        EXPECT_EQ(out.Client_Height, c.client_height);
        EXPECT_EQ(out.Client_Width, 312);
    }
}

// With the default input every group is expanded, and each height is that group's last row bottom
// plus 15 (40 gives 55). The tops keep the 6 gap (70 + 55 + 6 = 131), and the 54 is the 13 and 41
// below the Ethernet group.
TEST(ParGenLayout, ExpandedHeightFollowsLastRow)
{
    TParGen_Layout_Input in;
    in.Device_Index = 1;
    in.Last_Row_Bottom = {40, 80, 70, 100};
    const TParGen_Layout out = RePosition_Objects_018(in);
    EXPECT_EQ(out.Height, (std::array<int, 4>{55, 95, 85, 115}));
    EXPECT_EQ(out.Top, (std::array<int, 4>{70, 131, 232, 323}));
    EXPECT_EQ(out.Client_Height, 323 + 115 + 54);
}

// A record for a device with Ethernet whose part i (in chain order) is text.
Par_Gen With_Part(int device, bool gateway, int i, const std::string &text)
{
    Par_Gen p;
    p.Device_Type = device;
    p.Eth_Enable_GAT = gateway;
    // Eth_Address_Fields holds pointers to the record's string members in chain order: IP parts 0
    // to 3, mask parts 4 to 7 and gateway parts 8 to 11. One index therefore sets any part, while
    // the other parts keep the record's defaults.
    p.*Eth_Address_Fields[i] = text;
    return p;
}

TEST(ParGenCheck, RangeOfEachPart)
{
    struct Case {
        const char *text;
        bool ok;
    };
    // The rows fix what a part may be: an integer from 0 to 255, in decimal or in hex with $ or
    // 0x, with optional leading blanks and sign. Trailing characters, fractions, empty text and
    // values out of range are refused, including one too big for an int.
    const Case cases[] = {
        {"0", true},   {"255", true},  {"-0", true},     {"007", true},
        {" 7", true},  {"+7", true},   {"$FF", true},    {"0x10", true},
        {"7 ", false}, {"1.0", false}, {"256", false},   {"-1", false},
        {"", false},   {"abc", false}, {"0x100", false}, {"99999999999", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(Eth_Part_In_Range(c.text), c.ok);
        // Every position reports its own message, 95 to 106.
        for (int i = 0; i < 12; ++i) {
            // The gateway flag is set so that parts 8 to 11 are checked too; with the flag cleared
            // they would pass whatever their text.
            const std::optional<int> r = Check_Par_Gen(With_Part(1, true, i, c.text));
            EXPECT_EQ(r, c.ok ? std::nullopt : std::optional<int>(95 + i)) << "part " << i;
        }
    }
}

TEST(ParGenCheck, WhatIsChecked)
{
    struct Case {
        const char *what;
        Par_Gen par;
        std::optional<int> message;
    };
    // Two faults here: mask part 3 (index 6) is empty and IP part 2 is 300. The IP part comes
    // first in edit order, so 96 (95 + 1) is reported rather than 101.
    Par_Gen two_bad = With_Part(1, false, 6, "");
    two_bad.Eth_IP_Address2 = "300";
    Par_Gen all_bad_no_eth;
    for (auto f : Eth_Address_Fields)
        all_bad_no_eth.*f = "abc";
    all_bad_no_eth.Eth_Enable_GAT = true;
    Par_Gen all_bad_none_selected = all_bad_no_eth;
    all_bad_none_selected.Device_Type = -1;
    const Case cases[] = {
        {"defaults with Ethernet pass", With_Part(1, true, 0, "192"), std::nullopt},
        {"without Ethernet nothing is checked", With_Part(0, true, 0, "999"), std::nullopt},
        {"without Ethernet, every part bad", all_bad_no_eth, std::nullopt},
        {"no device selected counts as without Ethernet", all_bad_none_selected, std::nullopt},
        {"empty mask part 3", With_Part(1, false, 6, ""), 101},
        {"gateway cleared: its parts are not checked", With_Part(1, false, 8, "300"), std::nullopt},
        {"gateway set: its parts are checked", With_Part(1, true, 8, "300"), 103},
        {"first failure in edit order wins", two_bad, 96},
        {"mask 0.0.0.0 passes",
         [] {
             // Each part is judged only against its own range, so an all-zero mask is accepted.
             Par_Gen p = With_Part(1, true, 4, "0");
             p.Eth_SM_Address2 = p.Eth_SM_Address3 = p.Eth_SM_Address4 = "0";
             return p;
         }(),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Check_Par_Gen(c.par), c.message);
    }
}

} // namespace
