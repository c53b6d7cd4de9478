#pragma once
// What the Ethernet update dialog does without its window: the address check
// by ICMP echo and the parameter file Netprog.xml for the Ethernet update tool.
#include "IcmpEcho.h"

#include <chrono>
#include <functional>
#include <string>

// The address check: attempts of at most 400 ms each, repeated until two
// replies came or 5000 ms have passed since the first one began.
inline constexpr std::chrono::milliseconds Ping_Attempt_Ms{400};
inline constexpr std::chrono::milliseconds Ping_Total_Ms{5000};
inline constexpr int Ping_Replies_Wanted = 2;

// Outcomes of the latest echo, as ping_res holds them.
inline constexpr int Ping_None = 0;
inline constexpr int Ping_Answered = 1;
inline constexpr int Ping_Not_Answered = 2;

// The Ethernet update tool and its parameter file in Program_Dir.
inline constexpr const char *Netprog_File_Name = "Netprog";
inline constexpr const char *Netprog_Xml_File_Name = "Netprog.xml";
// The firmware file of the Ethernet route, in Master_Dir.
inline constexpr const char *Ethernet_Firmware_File_Name = "Sim40915_K.sim";

// Items of the update option list.
enum Eth_Update_Item { Item_Firmware_And_Configuration = 0, Item_Firmware = 1, Item_Configuration = 2 };

// ping_res for one echo outcome: answered when the reply carried data.
int PingReply(const Echo_Result &result);

// The address check. ping_res is set to 0 first and then by PingReply after
// each attempt; between attempts between() runs (the window processes its
// events there). True when the last attempt got a reply. An address that
// cannot be used or sent to ends the check at once with false, ping_res
// keeping what the attempts before gave; why then holds the reason.
bool Send_Ping(Icmp_Echo &echo, const std::string &address, int &ping_res,
               const std::function<void()> &between, std::string *why = nullptr);

// The four boxes joined with ".", exactly as typed.
std::string Address_Text(const std::string &ip1, const std::string &ip2, const std::string &ip3,
                         const std::string &ip4);

struct TNetprog_Parameters {
    std::string address; // the address text
    int option = Item_Firmware_And_Configuration;
    bool read_back = true;
    std::string master_dir;
    std::string active_conf_dir;
};

// Writes program_dir/Netprog.xml anew: root Netprog with the device address,
// the tool's ports and protection, and one Operation per part to update.
// Replaces the previous file atomically; throws File_Error naming the path
// and the reason.
void Compile_XML_Parameter(const std::string &program_dir, const TNetprog_Parameters &p);

// Program_Dir + "/Netprog".
std::string Netprog_Program(const std::string &program_dir);
