#pragma once
// What the system knows of the device behind a serial port, and why opening
// one fails, as facts each program puts into its own words. Reads /dev,
// /sys and /proc; sends nothing and changes nothing.
#include <string>
#include <sys/types.h>
#include <vector>

enum class Port_Kind {
    Missing,         // nothing at the path (or a link that points nowhere)
    Usb,             // a USB serial adapter (ttyUSB, ttyACM)
    Built_In,        // a serial port of the board or a card (ttyS and the like)
    Pseudo_Terminal, // /dev/pts/n, as the simulator serves
    Other,           // a device that is none of these
};

struct Port_Facts {
    std::string device; // the path with every link resolved; empty when Missing
    Port_Kind kind = Port_Kind::Missing;
    std::string by_id; // the stable name under /dev/serial/by-id, or empty
    // Of a USB adapter, from sysfs; each may be empty.
    std::string vendor_id, product_id, manufacturer, product, serial;
};

// Facts of the device at path (a device file or a link to one).
Port_Facts Port_Facts_Of(const std::string &path);

struct Port_Holder {
    pid_t pid = 0;
    std::string name; // the command name from /proc, may be empty
};

enum class Open_Problem_Kind {
    None,      // it opens
    No_Access, // the user may not open it (group names who may)
    Held,      // another program uses it (holders, when /proc shows them)
    Missing,   // no such device
    Other,     // any other reason (error names it)
};

struct Open_Problem {
    Open_Problem_Kind kind = Open_Problem_Kind::None;
    int error = 0;
    std::string group; // No_Access: the group that owns the device
    // Held: the programs holding its lock, else any program that has it open.
    std::vector<Port_Holder> holders;
};

// Why an open of path failed with error (an errno value), with the group or
// the holders looked up.
Open_Problem Explain_Open_Failure(const std::string &path, int error);

// Opens path as the updater would, without changing anything, and closes it
// again: None when that works, else why not. A port that another program
// has locked for exclusive use counts as Held.
Open_Problem Diagnose_Open(const std::string &path);

// The processes other than this one that have path open (as far as /proc
// lets this user see).
std::vector<Port_Holder> Port_Holders(const std::string &path);
