#pragma once
#include "EnumSet.h"

#include <functional>

// Value types of the serial port component (CommInt.h).

enum class TBaudrate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000,
    br1500000,
    br3000000
};

// Bits per second of a TBaudrate.
constexpr unsigned Baud_Rate_Value(TBaudrate rate)
{
    constexpr unsigned values[] = {110,   300,   600,   1200,   2400,   4800,   9600,    14400,  19200,
                                   38400, 56000, 57600, 115200, 128000, 256000, 1500000, 3000000};
    return values[static_cast<int>(rate)];
}

enum class TParity { paNone, paOdd, paEven, paMark, paSpace };

// A UART makes 1.5 stop bits only with 5 data bits, and 2 only with more;
// the other combinations are refused like a speed the driver cannot make.
enum class TStopbits { sb10, sb15, sb20 };

// da4 exists for completeness; Linux has no 4-bit characters and refuses it.
enum class TDatabits { da4, da5, da6, da7, da8 };

// fcNone: no handshake at all; fcCTS: RTS/CTS handshake; fcDTR: DSR/DTR
// handshake, which termios cannot express (the driver's flags stay as they
// are); fcSoftware: XON/XOFF both ways; fcDefault: the driver's flags stay.
enum class TFlowControl { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault };

// Only coParityCheck has a termios form (INPCK); the others are kept as set
// and have no effect on Linux.
enum class TCommOption { coParityCheck, coDsrSensitivity, coIgnoreXOff, coErrorChar, coNullStrip };
using TCommOptions = Enum_Set<TCommOption>;

// Line events: break, CTS change, DSR change, line error, ring, carrier (RLSD)
// change, character received, event character received, output queue empty.
enum class TCommEventType { evBreak, evCts, evDsr, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty };
using TCommEventTypes = Enum_Set<TCommEventType>;

inline constexpr TCommEventTypes All_Comm_Events{
    TCommEventType::evBreak,  TCommEventType::evCts,    TCommEventType::evDsr,
    TCommEventType::evError,  TCommEventType::evRing,   TCommEventType::evRlsd,
    TCommEventType::evRxChar, TCommEventType::evRxFlag, TCommEventType::evTxEmpty};

// Line-error bits handed to OnError.
namespace Comm_Line_Error
{
inline constexpr unsigned Rx_Over = 0x01; // the driver's input buffer overflowed
inline constexpr unsigned Overrun = 0x02; // the UART lost a character
inline constexpr unsigned Parity = 0x04;
inline constexpr unsigned Frame = 0x08;
inline constexpr unsigned Break = 0x10;
} // namespace Comm_Line_Error

class TCustomComm;
using TNotifyEvent = std::function<void(TCustomComm &sender)>;
using TCommErrorEvent = std::function<void(TCustomComm &sender, unsigned errors)>;
using TCommRxCharEvent = std::function<void(TCustomComm &sender, int count)>;

// Runs a job on the owner's main thread, later (queued); the job may run after
// the port is closed or the component is gone, and then does nothing. A Qt
// window passes one that posts to the GUI thread.
using TCommDispatcher = std::function<void(std::function<void()> job)>;
