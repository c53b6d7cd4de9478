#pragma once
// What the updater's windows and its automatic sequence use of the boot-loader
// link: the request operations and a look at the link's fields. The real link
// stands behind it in the program; tests may put a scripted one there.
//
// Thread: every call comes from the window's thread. The fields are written by
// the link's own thread; View() reads each of them once, without a lock.
#include <cstdint>
#include <string>

#include "LinkResult.h"

struct Link_View {
    int32_t Link_State = LS_IDLE; // else the request being served
    int32_t Port_Open = 0;        // 1 when the port was opened
    int32_t Protection_Value = 0;
    int32_t Block_Count = 0;
    int32_t Error_Flag = 0;
    uint32_t Start_Address = 0;
    uint32_t Current_Address = 0;
    uint32_t End_Address = 0;
};

class Link_Control
{
  public:
    virtual ~Link_Control() = default;

    // Each returns Request_Started, Request_Busy, Request_File_Error, or
    // another negative value when the link refuses the request for another
    // reason (Request_Too_Long). Areas are program-memory area indexes, pages external-memory
    // page indexes. A read of length 0 covers the whole area or page.
    virtual int Start_Read_Protection() = 0;
    virtual int Start_Read_Prog(int area, uint32_t length, const std::string &file) = 0;
    virtual int Start_Read_Ext(int page, uint32_t length, const std::string &file) = 0;
    // length receives the file's length when the request starts; untouched otherwise.
    virtual int Start_Write_Prog(int area, const std::string &file, uint32_t &length) = 0;
    virtual int Start_Write_Ext(int page, const std::string &file, uint32_t &length) = 0;
    virtual int Start_Erase_Ext() = 0;

    // Idle at once and the data file closed; a request still running ends as why says.
    virtual void Stop_Transfer(Request_End why) = 0;
    // Idle: the link drops the block under way and takes no further block.
    virtual void Cancel() = 0;

    virtual Link_View View() const = 0;
    // How the last request ended; kept until the next one starts.
    virtual Link_Result Result() const = 0;

    // Text of the link's most recent failure (port, serial line, data file);
    // empty when there was none.
    virtual std::string Last_Error() const { return {}; }
};

// True for a protection word the updater accepts: its own kind (Expected_Protection) or 0.
bool Protection_Passes(int32_t protection_value);

// Progress of a transfer in percent: (current - start) / (end - start) x 100,
// both differences as unsigned 32-bit numbers, rounded to the nearest
// integer; 0 when either difference is 0, at most 100.
int Transfer_Progress(const Link_View &view);

// What ended a request, in a technician's words ("the serial line was lost
// (device unplugged?)"); empty for a request that completed or still runs.
std::string End_Cause(const Link_Result &result);

// "failed at address 0x004500 after 10 of 40 blocks were confirmed: <cause>"
std::string Failure_Summary(const Link_Result &result);

// One sentence on a request that ended early: what, where, how far, why.
// what: "Firmware write", port: the port's name as given.
std::string Request_Failure_Text(const std::string &what, const std::string &port, const Link_Result &result);
