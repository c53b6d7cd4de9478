#pragma once
// What the Ethernet update tool would read from its parameter file, checked
// strictly: this stand-in keeps its own list of the elements, their order and
// their values, so a fault in the configurator's writer shows here.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct Netprog_Operation {
    bool firmware = false; // else the configuration image
    std::string file;
    std::uintmax_t file_bytes = 0;
    std::string start_address;
    bool read_back = false;
    bool start_application_after = false;
};

struct Netprog_Plan {
    std::string title;
    std::string device_address;
    std::string boot_port, boot_port_sec, application_port;
    std::string protection;
    std::vector<Netprog_Operation> operations;
};

// Largest parameter file read; a real one is about 2 KiB.
inline constexpr std::uintmax_t Max_Netprog_File_Bytes = 64 * 1024;

// Reads and checks the file. Throws std::runtime_error with one sentence that
// says what is wrong and where (element, value, file named in it).
Netprog_Plan Read_Netprog_File(const std::string &path);

// The plan as the lines the stand-in prints and shows.
std::vector<std::string> Describe(const Netprog_Plan &plan);
