#pragma once
// Names of the temporary read-back files (".b79") of the automatic sequence.
#include <chrono>
#include <string>

struct Stamp_Time {
    int year, month, day, hour, minute, second, millisecond;
};

// The local date and time of t.
Stamp_Time Local_Stamp_Time(std::chrono::system_clock::time_point t);

// Year, month, day, hour, minute, second and millisecond in decimal, without
// leading zeros or separators: 5 March 2024 14:07:09.045 gives "202435147945".
std::string Read_Back_Stamp(const Stamp_Time &t);

// Folder of firmware_file (with its "/"; empty for a bare name) + "USB" + stamp + ".b79".
std::string Firmware_Read_Back_Name(const std::string &firmware_file, const std::string &stamp);
// The whole project_file path + "ParGen_" + stamp + ".b79".
std::string Project_Read_Back_Name(const std::string &project_file, const std::string &stamp);
