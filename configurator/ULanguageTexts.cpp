// The English texts of the text table. Entries not listed are spare and
// hold one blank.
#include "ULanguage.h"

#include <array>

namespace
{

// One listed entry: Index is its position in the table, 0 to 299, and Text is its English UTF-8
// default.
struct TDefault_Text {
    int Index;
    const char *Text;
};

// clang-format off
constexpr TDefault_Text Listed_Texts[] = {
    {0, "Begin"},
    {1, "Step 1"},
    {2, "Step 2"},
    {3, "Step 3"},
    {4, "Step 4"},
    {5, "Step 5"},
    {6, "Step 6"},
    {7, "Step 7"},
    {8, "Step 8"},
    {9, "None Configuration Opened "},
    {10, "Use Step1 to open or create new configuration"},
    {11, "Opened Configuration of the Converter : "},
    {12, "Information"},
    {13, "Options"},
    {14, "Close Configurator"},
    {15, "New Configuration"},
    {16, "Open Configuration"},
    {17, "Update Device"},
    {18, "Error! Project not Valid"},
    {19, "New Version Available. Click Here for more Details"},
    {20, "Set Communication"},
    {21, "Error! Project not Valid"},
    {25, "Create New Configuration"},
    {26, "Create New Configuration"},
    {27, "Name of the new Configuration"},
    {28, "OK"},
    {29, "Cancel"},
    {30, "Error! Name project is not valid"},
    {31, "Error! Name project is not valid because directory already exists"},
    {32, "Error! Name Project is not valid"},
    {33, "Open Configuration"},
    {34, "Open an Existing Configuration"},
    {35, "List of Avaliable Configurations"},
    {36, "OK"},
    {37, "Cancel"},
    {38, "Software Options"},
    {39, "Software Options"},
    {40, "Language"},
    {41, "Connection Options"},
    {42, "Selected Language : "},
    {43, "Page "},
    {44, " / "},
    {45, "Previous"},
    {46, "Next"},
    {47, "Enable Internet Connection"},
    {48, "Check Software Update at Start of Program"},
    {49, "Check Available Update"},
    {50, "OK"},
    {51, "Cancel"},
    {52, "New Version Available. Click Here for more Details"},
    {53, "No Update Available"},
    {54, "Do you want to change the Language from "},
    {55, " to "},
    {56, "?"},
    {57, "Update Device by Serial"},
    {58, "Update Device Using the Serial Port"},
    {59, "Follow these steps to update from RS232:"},
    {60, "1 - Turn OFF the Device"},
    {61, "2 - Insert the Boot Jumper to set the Boot Mode"},
    {62, "3 - Select the COM Port for the Update"},
    {63, "4 - Turn ON the Device"},
    {64, "Update COM Ports List"},
    {65, "Update Device Options"},
    {66, "Firmware"},
    {67, "Read Firmware After Write"},
    {68, "Configuration"},
    {69, "Read Configuration After Write"},
    {70, "Cancel"},
    {71, "Next"},
    {72, "Execute Update Firmware"},
    {73, "Error! Select the COM port to use for the Update"},
    {74, "Set Communication"},
    {75, "Set Communication Setting"},
    {76, "OK"},
    {77, "Cancel"},
    {78, " Serial "},
    {79, "Baudrate"},
    {80, "Parity"},
    {81, " M-Bus Slave "},
    {82, "Baudrate"},
    {83, "Parity"},
    {84, " Auto Baudrate "},
    {85, "Enable Auto Baudrate"},
    {86, " Select Device "},
    {87, "Device without Ethernet"},
    {88, "Device with Ethernet"},
    {89, " Ethernet "},
    {90, "IP ADDRESS"},
    {91, "SUBNET Mask"},
    {92, "GATEWAY"},
    {93, "Collapse"},
    {94, "Expand"},
    {95, "Error Ethernet!! IP Address 1 must be between 0 and 255"},
    {96, "Error Ethernet!! IP Address 2 must be between 0 and 255"},
    {97, "Error Ethernet!! IP Address 3 must be between 0 and 255"},
    {98, "Error Ethernet!! IP Address 4 must be between 0 and 255"},
    {99, "Error Ethernet!! SUBNET Mask 1 must be between 0 and 255"},
    {100, "Error Ethernet!! SUBNET Mask 2 must be between 0 and 255"},
    {101, "Error Ethernet!! SUBNET Mask 3 must be between 0 and 255"},
    {102, "Error Ethernet!! SUBNET Mask 4 must be between 0 and 255"},
    {103, "Error Ethernet!! GATEWAY IP 1 must be between 0 and 255"},
    {104, "Error Ethernet!! GATEWAY IP 2 must be between 0 and 255"},
    {105, "Error Ethernet!! GATEWAY IP 3 must be between 0 and 255"},
    {106, "Error Ethernet!! GATEWAY IP 4 must be between 0 and 255"},
    {200, "Update Device by Serial"},
    {201, "Update Device Using the Serial Port"},
    {202, "Update Device by Ethernet (UDP)"},
    {203, "Update Device Using the Ethernet Port"},
    {204, "Update Device by USB"},
    {205, "Update Device Using the USB Port"},
    {206, "Insert the IP Address of Device"},
    {207, "Select the COM Port for the Update"},
    {208, "Select the COM Port (USB) for the Update"},
    {209, "List of Devices Find in Network"},
    {210, "Search"},
    {211, "IP Address"},
    {212, "MAC Address"},
    {213, "Find all Brevant Devices"},
    {214, "Select Update Options"},
    {215, "Firmware + Configuration"},
    {216, "Firmware"},
    {217, "Configuration"},
    {218, "Read Back"},
    {219, "Cancel"},
    {220, "Execute Update Firmware"},
    {221, "Insert first byte of IP Address"},
    {222, "Insert second byte of IP Address"},
    {223, "Insert third byte of IP Address"},
    {224, "Insert fourth byte of IP Address"},
    {225, "Select the COM Port to use for the Update"},
    {226, "Select the COM Port (USB) to use for the Update"},
    {227, "Update COM Ports List"},
    {228, "Update COM Ports (USB) List"},
    {229, "Serch Brevant Device in Network"},
    {230, "Select a device in the list"},
    {231, "Enable or disable the option to find all Brevant Devices"},
    {232, "Select the operation to do in update"},
    {233, "Enable or disable the possibility to read back the Firmware/Configuration"},
    {234, "Exit without to do the Update"},
    {235, "Start the update of Device"},
    {236, "Device Not Found!"},
    {237, "Error!!! Check the Ip Address"},
    {238, "Built-in serial port"},
    {239, "Pseudo-terminal"},
    {240, "USB serial adapter"},
    {241, "Serial number"},
    {242, "No serial device is connected to this computer."},
    {243, "You have no access to %1. Membership of the group %2 grants it: sudo usermod -aG %2 $USER, then log in again."},
    {244, "%1 is in use by another program: %2."},
    {245, "process"},
    {246, "%1 cannot be opened: %2."},
    {247, "%1 does not exist."},
};
// clang-format on

constexpr const char *Spare_Text = " ";

// Runs at compile time. Every slot first points at the one-blank Spare_Text, then each listed
// entry overwrites its own slot, so a repeated index would keep the later text. An index of 300 or
// more would write outside the array, which constant evaluation does not accept, so the table
// would fail to compile. With the list as shown, 152 slots are filled and 148 stay spare: 22 to
// 24, 107 to 199 and 248 to 299.
constexpr std::array<const char *, Lang_Table_Size> Build_Table()
{
    std::array<const char *, Lang_Table_Size> table{};
    for (auto &t : table)
        t = Spare_Text;
    for (const TDefault_Text &t : Listed_Texts)
        table[t.Index] = t.Text;
    return table;
}

// The table holds pointers to string literals, which have static storage, so every pointer stays
// valid for the whole run and Default_Lang_Text can return them directly.
constexpr std::array<const char *, Lang_Table_Size> Default_Table = Build_Table();

} // namespace

// Reads only the compiled defaults, not Lang_Strings, so it returns the English text even after a
// language file has overlaid the table. Indexes -1 and 300 both give " ".
const char *Default_Lang_Text(int index)
{
    if (index < 0 || index >= Lang_Table_Size)
        return Spare_Text;
    return Default_Table[static_cast<size_t>(index)];
}

// Checks both bounds, so neither a negative index nor a count larger than the vector can read
// outside it. The returned reference stays valid only until the table next changes, because
// Load_Default_Texts and language files replace its strings.
const std::string &Lang_Text(int index)
{
    // A function-local static, so the reference returned for an out-of-range index outlives the
    // call; it is built on first use and never changed.
    static const std::string none;
    if (index < 0 || index >= App.Lang_Count || static_cast<size_t>(index) >= App.Lang_Strings.size())
        return none;
    return App.Lang_Strings[static_cast<size_t>(index)];
}

void Load_Default_Texts()
{
    // Each pointer of the compiled table is copied into a new std::string, so spare entries become
    // " " and each listed entry gets its English text. Any earlier overlay from a language file is
    // gone. Lang_Count is set after the vector is filled, so the two agree at 300.
    App.Lang_Strings.assign(Default_Table.begin(), Default_Table.end());
    App.Lang_Count = Lang_Table_Size;
}
