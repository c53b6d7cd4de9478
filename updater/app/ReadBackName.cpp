/*
 * Builds the names of the temporary read-back files from a local time stamp. The time is split
 * into calendar fields, written as decimals without padding, and placed after a folder or a whole
 * path.
 */
#include "ReadBackName.h"

#include <ctime>

Stamp_Time Local_Stamp_Time(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    std::time_t secs = system_clock::to_time_t(t);
    // to_time_t may round; take the milliseconds relative to the second it gives.
    auto ms = duration_cast<milliseconds>(t - system_clock::from_time_t(secs)).count();
    // If to_time_t rounded up, for example 12.7 s to 13, ms comes out as -300; stepping back one
    // second gives 12 and 700.
    if (ms < 0) {
        secs -= 1;
        ms += 1000;
    }
    std::tm tm{};
    // localtime_r fills the caller's tm, so no shared static buffer is involved.
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::string Read_Back_Stamp(const Stamp_Time &t)
{
    std::string s;
    for (int part : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond})
        s += std::to_string(part);
    return s;
}

std::string Firmware_Read_Back_Name(const std::string &firmware_file, const std::string &stamp)
{
    std::string::size_type slash = firmware_file.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : firmware_file.substr(0, slash + 1);
    return folder + "USB" + stamp + ".b79";
}

std::string Project_Read_Back_Name(const std::string &project_file, const std::string &stamp)
{
    return project_file + "ParGen_" + stamp + ".b79";
}
