#pragma once
#include "AtomicFile.h"

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The communication parameters of one configuration, as kept in its ParGen.xml.
// Field names are the element names of the file. Selection fields hold the
// zero-based position in their value list (no range check: a file may hold any
// integer, and -1 means "no selection"); address parts hold the text exactly as
// typed ("010" stays "010"). Member initialisers are the defaults.
struct Par_Gen {
    int32_t Device_Type = 0;        // 0 without Ethernet, 1 with Ethernet
    int32_t Serial_Baudrate = 3;    // Serial_Baud_List: 2400
    int32_t Serial_Parity = 1;      // Parity_List: EVEN
    int32_t MBusSlave_Baudrate = 3; // MBus_Baud_List: 2400
    int32_t MBusSlave_Parity = 1;   // Parity_List: EVEN
    std::string Eth_IP_Address1 = "192";
    std::string Eth_IP_Address2 = "168";
    std::string Eth_IP_Address3 = "0";
    std::string Eth_IP_Address4 = "10";
    std::string Eth_SM_Address1 = "255";
    std::string Eth_SM_Address2 = "255";
    std::string Eth_SM_Address3 = "255";
    std::string Eth_SM_Address4 = "0";
    std::string Eth_GAT_Address1 = "192";
    std::string Eth_GAT_Address2 = "168";
    std::string Eth_GAT_Address3 = "0";
    std::string Eth_GAT_Address4 = "1";
    bool Eth_Enable_GAT = false;

    bool operator==(const Par_Gen &) const = default;
};

// Value lists of the selection fields, in list order (bit/s and display texts).
inline constexpr std::array<int32_t, 10> Serial_Baud_List = {300,  600,   1200,  2400,  4800,
                                                             9600, 19200, 38400, 57600, 115200};
inline constexpr std::array<int32_t, 8> MBus_Baud_List = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
inline constexpr std::array<std::string_view, 3> Parity_List = {"NONE", "EVEN", "ODD"};

// The document-level comment written after the Par_Gen element.
inline constexpr std::string_view Par_Gen_Version_Comment = "SW_VERSION = 1.101";

// Outcome of looking up one element of ParGen.xml.
struct Par_Gen_Item {
    enum class Found { No_File, Absent, Text };
    Found found = Found::No_File;
    std::string text; // the element's text, unchanged; empty unless found == Text
};

// Loads ParGen.xml for lookups. Returns false, leaving doc empty, when the file
// does not exist; throws File_Error (path, parser's message) when it exists but
// cannot be read or is not well-formed.
bool Load_Par_Gen_Document(const std::string &path, pugi::xml_document &doc);

// The lookup rule of every reader: the first node of the document whatever its
// kind or name, its first direct child element named exactly name, and that
// element's text if it holds one run of text or one CDATA section ("" when
// empty). Anything else is nothing.
std::optional<std::string> Find_Par_Gen_Item(const pugi::xml_document &doc, std::string_view name);

// Load_Par_Gen_Document and Find_Par_Gen_Item for a single element.
Par_Gen_Item Read_Par_Gen_Item(const std::string &path, std::string_view name);

// All eighteen fields; each one that is missing, unreadable or (for a
// selection) not an integer takes its default; no file means all defaults.
// The gateway is enabled only by the text "1". Throws File_Error as
// Load_Par_Gen_Document does.
Par_Gen Load_Par_Gen(const std::string &path);

// Replaces the file with the eighteen elements in record order followed by the
// version comment; no declaration, no indentation, UTF-8, written atomically.
// Throws File_Error with the path and reason when it cannot be written.
void Save_Par_Gen(const std::string &path, const Par_Gen &par);
