/*
 * Reads and writes ParGen.xml through two tables of member pointers. Load_Par_Gen and Save_Par_Gen
 * share these tables, so the field list, its file order and the element names are given once.
 * Loading first checks that the file exists. It then looks up each element by the rule of
 * Find_Par_Gen_Item and keeps the member's default for any element not found. Saving builds a
 * fresh document from the tables and hands it to Save_Xml_File.
 */
#include "UParGen.h"

#include "IntRule.h"
#include "XmlFile.h"

#include <filesystem>

namespace
{

struct Selection_Field {
    const char *name;
    // A pointer to member: par.*field reaches that field of any Par_Gen.
    int32_t Par_Gen::*field;
};

struct Address_Field {
    const char *name;
    std::string Par_Gen::*field;
};

// File order: the selections, then the address parts, then the switch.
constexpr std::array<Selection_Field, 5> Selection_Fields = {{
    {"Device_Type", &Par_Gen::Device_Type},
    {"Serial_Baudrate", &Par_Gen::Serial_Baudrate},
    {"Serial_Parity", &Par_Gen::Serial_Parity},
    {"MBusSlave_Baudrate", &Par_Gen::MBusSlave_Baudrate},
    {"MBusSlave_Parity", &Par_Gen::MBusSlave_Parity},
}};

constexpr std::array<Address_Field, 12> Address_Fields = {{
    {"Eth_IP_Address1", &Par_Gen::Eth_IP_Address1},
    {"Eth_IP_Address2", &Par_Gen::Eth_IP_Address2},
    {"Eth_IP_Address3", &Par_Gen::Eth_IP_Address3},
    {"Eth_IP_Address4", &Par_Gen::Eth_IP_Address4},
    {"Eth_SM_Address1", &Par_Gen::Eth_SM_Address1},
    {"Eth_SM_Address2", &Par_Gen::Eth_SM_Address2},
    {"Eth_SM_Address3", &Par_Gen::Eth_SM_Address3},
    {"Eth_SM_Address4", &Par_Gen::Eth_SM_Address4},
    {"Eth_GAT_Address1", &Par_Gen::Eth_GAT_Address1},
    {"Eth_GAT_Address2", &Par_Gen::Eth_GAT_Address2},
    {"Eth_GAT_Address3", &Par_Gen::Eth_GAT_Address3},
    {"Eth_GAT_Address4", &Par_Gen::Eth_GAT_Address4},
}};

constexpr const char *Enable_GAT_Name = "Eth_Enable_GAT";

} // namespace

bool Load_Par_Gen_Document(const std::string &path, pugi::xml_document &doc)
{
    // Resetting first means a false return leaves doc empty even when the caller passed in a
    // filled document.
    doc.reset();
    // Only a file that is truly not there counts as missing; any other failure
    // to reach it (permissions, a folder in its place) is left to the loader,
    // which reports it.
    std::error_code ec;
    // With an error_code, status does not throw; it reports not_found only when the entry is
    // absent, and other failures give a different type.
    if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found)
        return false;
    Load_Xml_File(path, doc);
    return true;
}

std::optional<std::string> Find_Par_Gen_Item(const pugi::xml_document &doc, std::string_view name)
{
    // On an empty document first_child yields a null node, and its children are null too, so the
    // loop does not run and the result is nullopt.
    for (pugi::xml_node n = doc.first_child().first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && name == n.name())
            return Single_Text(n);
    }
    return std::nullopt;
}

Par_Gen_Item Read_Par_Gen_Item(const std::string &path, std::string_view name)
{
    pugi::xml_document doc;
    // No file gives the default Par_Gen_Item, whose found is No_File.
    if (!Load_Par_Gen_Document(path, doc))
        return {};
    std::optional<std::string> text = Find_Par_Gen_Item(doc, name);
    if (!text)
        return {Par_Gen_Item::Found::Absent, {}};
    return {Par_Gen_Item::Found::Text, std::move(*text)};
}

Par_Gen Load_Par_Gen(const std::string &path)
{
    Par_Gen par;
    pugi::xml_document doc;
    if (!Load_Par_Gen_Document(path, doc))
        return par;
    for (const Selection_Field &f : Selection_Fields) {
        // The current member value, that is the default, goes in as Str_To_Int_Def's fallback.
        if (std::optional<std::string> text = Find_Par_Gen_Item(doc, f.name))
            par.*f.field = Str_To_Int_Def(*text, par.*f.field);
    }
    for (const Address_Field &f : Address_Fields) {
        // Address text is taken unchanged, so "010" stays "010".
        if (std::optional<std::string> text = Find_Par_Gen_Item(doc, f.name))
            par.*f.field = std::move(*text);
    }
    // An empty optional compares unequal to "1", so a missing element gives false, as do "0",
    // "true" or " 1".
    par.Eth_Enable_GAT = Find_Par_Gen_Item(doc, Enable_GAT_Name) == "1";
    return par;
}

void Save_Par_Gen(const std::string &path, const Par_Gen &par)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    for (const Selection_Field &f : Selection_Fields)
        root.append_child(f.name).text().set(std::to_string(par.*f.field).c_str());
    for (const Address_Field &f : Address_Fields)
        root.append_child(f.name).text().set((par.*f.field).c_str());
    root.append_child(Enable_GAT_Name).text().set(par.Eth_Enable_GAT ? "1" : "0");
    // The comment is added to doc, not to root. It therefore follows the Par_Gen element, and
    // Find_Par_Gen_Item, which searches under the first node, never sees it.
    doc.append_child(pugi::node_comment).set_value(std::string(Par_Gen_Version_Comment).c_str());
    Save_Xml_File(doc, path);
}
