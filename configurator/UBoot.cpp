/*
 * Two jobs for the device update: pinging the device through an Icmp_Echo until enough answers
 * arrive, and writing an XML parameter file into program_dir beside the program whose path
 * Netprog_Program gives. Send_Ping repeats single echo requests within Ping_Total_Ms.
 * Compile_XML_Parameter builds the document with pugixml and picks its operations from p.option.
 */
#include "UBoot.h"

#include "Deadline.h"
#include "ProductCodes.h"
#include "XmlFile.h"

#include <initializer_list>
#include <utility>

int PingReply(const Echo_Result &result)
{
    // A reply carrying no data counts as no answer; the ping program path reports 56 bytes, so any
    // exit 0 of ping counts.
    return result.outcome == Echo_Outcome::Reply && result.bytes > 0 ? Ping_Answered : Ping_Not_Answered;
}

bool Send_Ping(Icmp_Echo &echo, const std::string &address, int &ping_res,
               const std::function<void()> &between, std::string *why)
{
    Deadline total(Ping_Total_Ms);
    ping_res = Ping_None;
    int replies = 0;
    for (;;) {
        // The address text also travels as the request's data.
        Echo_Result r = echo.Send(address, address, 0, Ping_Attempt_Ms);
        // Neither a bad address nor a missing way to send changes by trying again, so the loop
        // stops and hands the reason to why when one is given.
        if (r.outcome == Echo_Outcome::Bad_Address || r.outcome == Echo_Outcome::Unavailable) {
            if (why)
                *why = r.detail;
            return false;
        }
        // Holds the latest attempt's result only.
        ping_res = PingReply(r);
        // Runs after every attempt, answered or not, before the exit checks.
        if (between)
            between();
        // Answers are counted across the loop, not in a row: with a wanted count of 3, answers on
        // attempts 1, 3 and 4 end the loop after attempt 4.
        if (ping_res == Ping_Answered && ++replies == Ping_Replies_Wanted)
            break;
        if (total.expired())
            break;
    }
    // When time runs out the result is that of the last attempt alone, so earlier answers followed
    // by silence give false.
    return ping_res == Ping_Answered;
}

std::string Address_Text(const std::string &ip1, const std::string &ip2, const std::string &ip3,
                         const std::string &ip4)
{
    // Joined as given, without checks; Send rejects text that is not an address.
    return ip1 + "." + ip2 + "." + ip3 + "." + ip4;
}

namespace
{

using Elements = std::initializer_list<std::pair<const char *, std::string>>;

void Add(pugi::xml_node parent, Elements elements)
{
    // Each pair becomes a child element holding that text, in list order.
    for (const auto &[name, text] : elements)
        parent.append_child(name).text().set(text.c_str());
}

// What tells a firmware operation from a configuration operation.
struct Operation_Values {
    std::string file;
    const char *start_address, *bank_type, *write_css, *address_css;
    bool write_internal_data; // the configuration also sets the device's internal data
    bool go_to_app_after;
};

void Add_Operation(pugi::xml_node operations, const TNetprog_Parameters &p, const Operation_Values &v)
{
    // Element order is fixed; the internal-data elements go between Ope_Command_CSS and
    // Ope_GoToApp_After only when write_internal_data is set.
    pugi::xml_node op = operations.append_child("Operation");
    Add(op, {{"Ope_Protection_Enabled", ""},
             {"Ope_GoToBoot_Before", "0"},
             {"Ope_GoToApp_Before", "0"},
             {"Ope_IP_Address", ""},
             {"Ope_Port", "2008"},
             {"Ope_Port_Sec", "2007"},
             {"Ope_Erase_Memory", "0"},
             {"Ope_FileName", v.file},
             {"Ope_Start_Address", v.start_address},
             {"Ope_Memory_Type", "0"},
             {"Ope_Bank_Type", v.bank_type},
             {"Ope_Read_Back", p.read_back ? "1" : "0"},
             {"Ope_Write_CSS", v.write_css},
             {"Ope_Address_CSS", v.address_css},
             {"Ope_Command_CSS", "0x0B"}});
    if (v.write_internal_data)
        Add(op, {{"Ope_Write_Internal_Data", "0"},
                 {"Ope_WID_Address", "0x78200"},
                 {"Ope_WID_Command", "0x0B"},
                 {"Ope_WID_Data", "0x00, 0x00, 0x00, 0x01"}});
    Add(op, {{"Ope_GoToApp_After", v.go_to_app_after ? "1" : "0"}});
}

} // namespace

void Compile_XML_Parameter(const std::string &program_dir, const TNetprog_Parameters &p)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Netprog");
    Add(root, {{"Version", "1000"},
               {"Title", "Brevant - RT40915 Ethernet Update"},
               {"IP_Address_Dev", p.address},
               {"Application_Port", "10000"},
               {"Boot_Port", "2008"},
               {"Boot_Port_Sec", "2007"},
               {"Address_Protection", "0x78000"}});
    Add(root.append_child("Protections"), {{"Protection", Eth_Protection_Code}});
    pugi::xml_node operations = root.append_child("Operations");
    // Both flags give a firmware operation, then a configuration one; an option that sets neither
    // leaves Operations empty.
    const bool firmware = p.option == Item_Firmware_And_Configuration || p.option == Item_Firmware;
    const bool configuration = p.option == Item_Firmware_And_Configuration || p.option == Item_Configuration;
    // The last operation starts the device's application again.
    if (firmware)
        Add_Operation(operations, p,
                      {p.master_dir + "/" + Ethernet_Firmware_File_Name, "0x8000", "1", "1", "0x78100", false,
                       !configuration});
    if (configuration)
        Add_Operation(operations, p,
                      {p.active_conf_dir + "/bin/bank_K.bin", "0x68000", "2", "0", "0x50100", true, true});
    Save_Xml_File(doc, program_dir + "/" + Netprog_Xml_File_Name);
}

std::string Netprog_Program(const std::string &program_dir)
{
    return program_dir + "/" + Netprog_File_Name;
}
