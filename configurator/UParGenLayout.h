#pragma once
// Window-free part of the Set Communication dialog: the geometry of its four
// collapsible groups and the range check of the Ethernet address parts.
// All positions are pixels in the dialog's client area (groups) or inside a
// group (their controls).
#include "UParGen.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The four groups, top to bottom.
enum TParGen_Group { PG_Select_Device = 0, PG_Serial = 1, PG_MBus_Slave = 2, PG_Ethernet = 3 };
inline constexpr int ParGen_Group_Count = 4;

// Fixed geometry of the dialog.
inline constexpr int ParGen_Client_Width = 312;
inline constexpr int ParGen_Group_Left = 8;
inline constexpr int ParGen_Group_Width = 296;
inline constexpr int ParGen_First_Group_Top = 70;
inline constexpr int ParGen_Group_Gap = 6;         // between one group's bottom and the next top
inline constexpr int ParGen_Group_Bottom_Pad = 15; // last row bottom to group bottom
inline constexpr int ParGen_Collapsed_Height = 26;
inline constexpr int ParGen_Buttons_Gap = 13;       // last group bottom to OK / Cancel top
inline constexpr int ParGen_Client_Bottom_Pad = 54; // last group bottom to client bottom
inline constexpr int ParGen_Btn_OK_Left = 71;
inline constexpr int ParGen_Btn_Cancel_Left = 192;
inline constexpr int ParGen_Btn_Width = 112;
inline constexpr int ParGen_Btn_Height = 28;
// The collapse and expand buttons of every group, inside the group.
inline constexpr int ParGen_Toggle_Left = 280;
inline constexpr int ParGen_Toggle_Top = 10;
inline constexpr int ParGen_Toggle_Size = 11;
// Bottom of the last row of each group as designed: CB_Select_Device (21 + 22),
// CB_Parity_Serial (55 + 22), CB_Parity_MBusSlave (55 + 22), E_ETH_GAT4 (154 + 21).
inline constexpr std::array<int, ParGen_Group_Count> ParGen_Design_Last_Row_Bottom = {43, 77, 77, 175};

// What the layout depends on.
struct TParGen_Layout_Input {
    int Device_Index = 0; // selected index of CB_Select_Device, -1 for none
    // The four flags, true while the group is expanded.
    std::array<bool, ParGen_Group_Count> Expanded = {true, true, true, true};
    // Current heights; a collapsed group keeps its height.
    std::array<int, ParGen_Group_Count> Height = {58, 92, 92, 190};
    std::array<int, ParGen_Group_Count> Last_Row_Bottom = ParGen_Design_Last_Row_Bottom;
};

// The layout the dialog takes.
struct TParGen_Layout {
    std::array<int, ParGen_Group_Count> Top{};
    std::array<int, ParGen_Group_Count> Height{};
    bool Ethernet_Shown = false; // GB_Ethernet visible (Top/Height[PG_Ethernet] unused when not)
    int Buttons_Top = 0;         // top of Btn_OK and Btn_Cancel
    int Client_Width = ParGen_Client_Width;
    int Client_Height = 0;

    bool operator==(const TParGen_Layout &) const = default;
};

// The groups stacked from top 70 with 6 pixels between them; an expanded group
// gets its last row bottom + 15 as height, a collapsed one keeps its height.
// The Ethernet group is shown unless device index 0 is selected (no selection
// shows it too). Buttons 13 below the last group; client height its bottom + 54.
TParGen_Layout RePosition_Objects_018(const TParGen_Layout_Input &in);

// Ethernet address fields of Par_Gen in the order of the dialog's edits and of
// the "." chain: IP 1-4, mask 1-4, gateway 1-4.
inline constexpr std::array<std::string Par_Gen::*, 12> Eth_Address_Fields = {
    &Par_Gen::Eth_IP_Address1,  &Par_Gen::Eth_IP_Address2,  &Par_Gen::Eth_IP_Address3,
    &Par_Gen::Eth_IP_Address4,  &Par_Gen::Eth_SM_Address1,  &Par_Gen::Eth_SM_Address2,
    &Par_Gen::Eth_SM_Address3,  &Par_Gen::Eth_SM_Address4,  &Par_Gen::Eth_GAT_Address1,
    &Par_Gen::Eth_GAT_Address2, &Par_Gen::Eth_GAT_Address3, &Par_Gen::Eth_GAT_Address4,
};
// Text index of the message for Eth_Address_Fields[i] is First_Eth_Error_Text + i.
inline constexpr int First_Eth_Error_Text = 95;

// True when text is an integer by the integer rule with a value 0..255.
bool Eth_Part_In_Range(std::string_view text);

// The validation of OK. Only a device with Ethernet (Device_Type 1) is
// checked: IP and mask parts in order, then the gateway parts when the gateway
// is enabled. Returns the text index (95..106) of the first part out of range,
// nothing when the data may be saved.
std::optional<int> Check_Par_Gen(const Par_Gen &par);
