/*
 * Reads a Netprog XML file, checks it against one fixed layout, and turns it into a plan that
 * Describe prints. Read_Netprog_File checks the file's size and XML form, matches the top-level
 * elements in their exact order, and pins most of their values to fixed text. It hands each
 * Operation element to Read_Operation, which does the same for that element's children and checks
 * that the named image file exists and is not empty. Any mismatch throws std::runtime_error with a
 * path-like location such as "Netprog/Operations/Operation[2]". Describe only formats an already
 * checked plan.
 */
#include "NetprogFile.h"

#include "ProductCodes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <pugixml.hpp>

namespace
{

namespace fs = std::filesystem;

// Marked noreturn so that callers can use it where a value or return would otherwise be needed.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what);
}

// The order matters: Children compares each position with the name at the same index, and
// Read_Netprog_File reads top[i] by these indexes.
const std::vector<std::string> Top_Elements = {
    "Version",   "Title",         "IP_Address_Dev",     "Application_Port",
    "Boot_Port", "Boot_Port_Sec", "Address_Protection", "Protections",
    "Operations"};

// Every operation starts with these; a configuration operation then sets the
// device's internal data; both end with Ope_GoToApp_After.
const std::vector<std::string> Operation_Head = {"Ope_Protection_Enabled",
                                                 "Ope_GoToBoot_Before",
                                                 "Ope_GoToApp_Before",
                                                 "Ope_IP_Address",
                                                 "Ope_Port",
                                                 "Ope_Port_Sec",
                                                 "Ope_Erase_Memory",
                                                 "Ope_FileName",
                                                 "Ope_Start_Address",
                                                 "Ope_Memory_Type",
                                                 "Ope_Bank_Type",
                                                 "Ope_Read_Back",
                                                 "Ope_Write_CSS",
                                                 "Ope_Address_CSS",
                                                 "Ope_Command_CSS"};

// Firmware gets 16 names and configuration gets 20. Indexes 15 to 18 exist only in the longer
// list, and the last name is Ope_GoToApp_After in both.
std::vector<std::string> Operation_Elements(bool firmware)
{
    std::vector<std::string> names = Operation_Head;
    if (!firmware)
        names.insert(names.end(),
                     {"Ope_Write_Internal_Data", "Ope_WID_Address", "Ope_WID_Command", "Ope_WID_Data"});
    names.push_back("Ope_GoToApp_After");
    return names;
}

// The element children of node, checked against the names in order.
std::vector<pugi::xml_node> Children(pugi::xml_node node, const std::string &where,
                                     const std::vector<std::string> &names)
{
    // Text, comment and other non-element nodes are skipped, so only elements count toward a
    // position.
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element)
            found.push_back(c);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A missing element is reported by the name expected at that position.
        if (i >= found.size())
            Fail(where + " ends before its element " + names[i]);
        if (found[i].name() != names[i])
            Fail(where + ": element " + std::to_string(i + 1) + " is " + found[i].name() + ", expected " +
                 names[i]);
    }
    // An extra element after the last expected one is refused, so the count must match exactly.
    if (found.size() > names.size())
        Fail(where + " has an unexpected element " + found[names.size()].name() + " after " + names.back());
    return found;
}

std::string Text(pugi::xml_node element)
{
    // An element with no text yields an empty string, so Expect with "" accepts an empty element.
    return element.text().get();
}

void Expect(pugi::xml_node element, const std::string &where, const std::string &value)
{
    // The comparison is exact, with no case folding and no number parsing, so "0x0b" does not
    // match "0x0B".
    if (Text(element) != value)
        Fail(where + "/" + element.name() + " is \"" + Text(element) + "\", expected \"" + value + "\"");
}

bool Flag(pugi::xml_node element, const std::string &where)
{
    const std::string t = Text(element);
    // Only the exact texts "0" and "1" are accepted; "true" or " 1" fail.
    if (t != "0" && t != "1")
        Fail(where + "/" + element.name() + " is \"" + t + "\", expected 0 or 1");
    return t == "1";
}

Netprog_Operation Read_Operation(pugi::xml_node op, const std::string &where)
{
    // The bank type is found by name before the order is checked, because it decides which element
    // list Children expects. A missing element yields "" and fails here.
    const std::string bank = op.child("Ope_Bank_Type").text().get();
    if (bank != "1" && bank != "2")
        Fail(where + "/Ope_Bank_Type is \"" + bank + "\", expected 1 (firmware) or 2 (configuration)");
    Netprog_Operation o;
    o.firmware = bank == "1";
    std::vector<pugi::xml_node> e = Children(op, where, Operation_Elements(o.firmware));
    // Index 0 (Ope_Protection_Enabled) and index 3 (Ope_IP_Address) must be empty.
    for (int i : {0, 3})
        Expect(e[i], where, "");
    // Indexes 1, 2, 6 and 9 (the two GoTo-before flags, Ope_Erase_Memory and Ope_Memory_Type) must
    // be "0".
    for (int i : {1, 2, 6, 9})
        Expect(e[i], where, "0");
    Expect(e[4], where, "2008");
    Expect(e[5], where, "2007");
    Expect(e[8], where, o.firmware ? "0x8000" : "0x68000");
    Expect(e[12], where, o.firmware ? "1" : "0");
    Expect(e[13], where, o.firmware ? "0x78100" : "0x50100");
    Expect(e[14], where, "0x0B");
    // Indexes 15 to 18 are checked only for configuration, because only its list has them.
    if (!o.firmware) {
        Expect(e[15], where, "0");
        Expect(e[16], where, "0x78200");
        Expect(e[17], where, "0x0B");
        Expect(e[18], where, "0x00, 0x00, 0x00, 0x01");
    }
    // Only the file name, start address, read-back flag and final flag are taken from the file;
    // every other element was pinned above.
    o.file = Text(e[7]);
    o.start_address = Text(e[8]);
    o.read_back = Flag(e[11], where);
    o.start_application_after = Flag(e.back(), where);

    // The path must be absolute, so it does not depend on the working directory.
    if (o.file.empty() || o.file[0] != '/')
        Fail(where + "/Ope_FileName \"" + o.file + "\" is not an absolute path");
    std::error_code ec;
    if (!fs::is_regular_file(o.file, ec))
        Fail(where + "/Ope_FileName names " + o.file + ", which is not a file that exists");
    // On error file_size sets ec and returns the largest value, so the ec test catches an
    // unreadable file and the zero test catches an empty one.
    o.file_bytes = fs::file_size(o.file, ec);
    if (ec || o.file_bytes == 0)
        Fail(where + "/Ope_FileName names " + o.file + ", which is empty or cannot be read");
    return o;
}

} // namespace

Netprog_Plan Read_Netprog_File(const std::string &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        Fail(path + " is missing or not a regular file");
    // The size is checked before parsing, so an oversized file is never loaded. If file_size fails
    // it returns the largest value, and the file is refused as too large.
    if (fs::file_size(path, ec) > Max_Netprog_File_Bytes)
        Fail(path + " is larger than " + std::to_string(Max_Netprog_File_Bytes) + " bytes");
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_file(path.c_str());
    if (!r)
        Fail(path + " is not well-formed XML: " + r.description() + " at byte " + std::to_string(r.offset));
    // document_element is the first element child of the document, so the root's name is checked
    // next.
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "Netprog")
        Fail(path + ": the root element is " + root.name() + ", expected Netprog");

    std::vector<pugi::xml_node> top = Children(root, "Netprog", Top_Elements);
    // The version and title must match fixed texts, so the title copied into the plan is always
    // that text.
    Expect(top[0], "Netprog", "1000");
    Expect(top[1], "Netprog", "Brevant - RT40915 Ethernet Update");
    Netprog_Plan plan;
    plan.title = Text(top[1]);
    plan.device_address = Text(top[2]);
    in_addr a{};
    if (std::count(plan.device_address.begin(), plan.device_address.end(), '.') != 3 ||
        inet_aton(plan.device_address.c_str(), &a) == 0)
        Fail("Netprog/IP_Address_Dev \"" + plan.device_address + "\" is not an IPv4 address");
    // These elements are pinned to fixed texts first and then copied, so the plan holds those
    // literal values.
    Expect(top[3], "Netprog", "10000");
    Expect(top[4], "Netprog", "2008");
    Expect(top[5], "Netprog", "2007");
    Expect(top[6], "Netprog", "0x78000");
    plan.application_port = Text(top[3]);
    plan.boot_port = Text(top[4]);
    plan.boot_port_sec = Text(top[5]);

    // Protections must hold exactly one element, named Protection.
    std::vector<pugi::xml_node> protection = Children(top[7], "Netprog/Protections", {"Protection"});
    plan.protection = Text(protection[0]);
    // Only the protection code from ProductCodes.h is accepted.
    if (plan.protection != Eth_Protection_Code)
        Fail("Netprog/Protections/Protection is \"" + plan.protection +
             "\": this tool updates only devices with "
             "protection " +
             Eth_Protection_Code);

    int n = 0;
    // n counts only element children, so Operation[2] in a message names the second element even
    // when comments sit between elements.
    for (pugi::xml_node c : top[8].children()) {
        if (c.type() != pugi::node_element)
            continue;
        std::string where = "Netprog/Operations/Operation[" + std::to_string(++n) + "]";
        if (std::string(c.name()) != "Operation")
            Fail("Netprog/Operations holds " + std::string(c.name()) + ", expected Operation");
        plan.operations.push_back(Read_Operation(c, where));
    }
    // Zero operations and more than two are both refused.
    if (plan.operations.empty() || plan.operations.size() > 2)
        Fail("Netprog/Operations holds " + std::to_string(plan.operations.size()) +
             " operations, expected 1 or 2");
    // With two operations, the first must be firmware and the second configuration.
    if (plan.operations.size() == 2 && (!plan.operations[0].firmware || plan.operations[1].firmware))
        Fail("Netprog/Operations: with two operations the firmware comes first, then the configuration");
    // Ope_GoToApp_After must be 1 only in the last operation, so two operations need 0 then 1, and
    // a single operation needs 1.
    for (std::size_t i = 0; i < plan.operations.size(); ++i)
        if (plan.operations[i].start_application_after != (i + 1 == plan.operations.size()))
            Fail("Netprog/Operations/Operation[" + std::to_string(i + 1) +
                 "]/Ope_GoToApp_After: only the last "
                 "operation starts the application");
    return plan;
}

// Produces a title line, a device line, one line per operation and a closing line, so a plan with
// two operations gives five lines.
std::vector<std::string> Describe(const Netprog_Plan &plan)
{
    std::vector<std::string> lines{plan.title, "Device " + plan.device_address + ", boot ports " +
                                                   plan.boot_port + " and " + plan.boot_port_sec +
                                                   ", protection " + plan.protection};
    int n = 0;
    for (const Netprog_Operation &o : plan.operations)
        lines.push_back("Operation " + std::to_string(++n) + ": write " +
                        (o.firmware ? "firmware " : "configuration ") + o.file + " (" +
                        std::to_string(o.file_bytes) + " bytes) at " + o.start_address + ", read back " +
                        (o.read_back ? "yes" : "no") + ", start the application after " +
                        (o.start_application_after ? "yes" : "no"));
    lines.push_back("Nothing was sent: this program stands in for the Ethernet update tool.");
    return lines;
}
