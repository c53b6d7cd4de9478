/*
 * Pure functions over plain values: the stacked geometry of the dialog's groups, and the 0..255
 * check of the Ethernet address parts run before saving.
 */
#include "UParGenLayout.h"

#include "IntRule.h"

TParGen_Layout RePosition_Objects_018(const TParGen_Layout_Input &in)
{
    TParGen_Layout out;
    out.Ethernet_Shown = in.Device_Index != 0;
    // Without Ethernet the loop stops before PG_Ethernet. Example, device 0 and all groups
    // expanded: tops 70, 134, 232; bottoms 128, 226, 324; buttons at 337; client height 378.
    const int groups = out.Ethernet_Shown ? ParGen_Group_Count : PG_Ethernet;
    int top = ParGen_First_Group_Top;
    int bottom = top;
    for (int g = 0; g < groups; ++g) {
        out.Top[g] = top;
        out.Height[g] = in.Expanded[g] ? in.Last_Row_Bottom[g] + ParGen_Group_Bottom_Pad : in.Height[g];
        bottom = top + out.Height[g];
        top = bottom + ParGen_Group_Gap;
    }
    if (!out.Ethernet_Shown)
        out.Height[PG_Ethernet] = in.Height[PG_Ethernet];
    out.Buttons_Top = bottom + ParGen_Buttons_Gap;
    out.Client_Height = bottom + ParGen_Client_Bottom_Pad;
    return out;
}

bool Eth_Part_In_Range(std::string_view text)
{
    // The -1 default makes text that is not an integer fail the range check.
    const int32_t v = Str_To_Int_Def(text, -1);
    return v >= 0 && v <= 255;
}

std::optional<int> Check_Par_Gen(const Par_Gen &par)
{
    if (par.Device_Type != 1)
        return std::nullopt;
    // Without a gateway only the first eight fields, IP and mask, are checked.
    const size_t checked = par.Eth_Enable_GAT ? Eth_Address_Fields.size() : 8;
    for (size_t i = 0; i < checked; ++i) {
        if (!Eth_Part_In_Range(par.*Eth_Address_Fields[i]))
            return First_Eth_Error_Text + static_cast<int>(i);
    }
    return std::nullopt;
}
