#pragma once
#include "CommTypes.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

struct termios;
struct pollfd;

// The thin seam between the serial port component and the Linux terminal
// interface: every termios call and terminal ioctl of the component is here.
// Each function works on an open descriptor and returns 0 or the errno of the
// failing call (negative where noted); none throws and none keeps state.
// Calls interrupted by a signal are retried here and nowhere else in the
// component; a wait goes on for the time it has left.
namespace term
{

// What the component asks of the line.
struct Line_Settings {
    unsigned baud = 9600; // bits per second, any value; standard ones use the B-constants
    TParity parity = TParity::paNone;
    TStopbits stop_bits = TStopbits::sb10;
    TDatabits data_bits = TDatabits::da8;
    TFlowControl flow = TFlowControl::fcDefault;
    bool parity_check = false;
    unsigned char xon_char = 17;
    unsigned char xoff_char = 19;
    unsigned char eof_char = 0;
};

// Modem status lines (Modem_Lines).
inline constexpr unsigned Line_Cts = 0x1;
inline constexpr unsigned Line_Dsr = 0x2;
inline constexpr unsigned Line_Ring = 0x4;
inline constexpr unsigned Line_Carrier = 0x8;

// Line-error and break counters of a UART driver, counted since it started.
struct Error_Counters {
    unsigned frame = 0;
    unsigned overrun = 0;
    unsigned parity = 0;
    unsigned brk = 0;
    unsigned buf_overrun = 0;
};

// Opens for reading and writing, non-blocking, never as the controlling
// terminal, closed on exec. fd is -1 on failure.
int Open(const std::string &path, int &fd);
bool Is_Terminal(int fd);
// Exclusive use: a non-blocking flock (holds against every process, root
// included) and TIOCEXCL (refuses further opens of the terminal).
int Take_Exclusive(int fd);
// Undoes TIOCEXCL, which would otherwise outlive the descriptor on a terminal
// that stays open elsewhere (the master side of a pseudo-terminal).
void Release_Exclusive(int fd);
void Close(int fd);

// Reads return at once with what is queued, even nothing (VMIN 0, VTIME 0).
int Set_Immediate_Reads(int fd);
// Raw mode with CLOCAL | CREAD, speed, framing, special characters, flow
// control and parity checking. Leaves VMIN and VTIME alone. EINVAL when the
// line cannot take the settings (a framing Make_Line refuses, a speed the
// driver rounds).
int Apply_Line(int fd, const Line_Settings &line);

// The flags and characters Apply_Line writes, on a copy of the device's
// attributes (everything but the speed). EINVAL for 4 data bits, and for
// 1.5 stop bits with other than 5 data bits or 2 stop bits with 5.
int Make_Line(termios &t, const Line_Settings &line);

// Speed set exactly through the kernel's termios2 (BOTHER); used for rates
// without a B-constant. Input speed follows output speed.
int Set_Exact_Speed(int fd, unsigned baud);
// The speeds the driver holds, in bits per second.
int Get_Speed(int fd, unsigned &input, unsigned &output);

int Queued_Input(int fd, int &count);  // FIONREAD
int Queued_Output(int fd, int &count); // TIOCOUTQ
void Flush(int fd, bool input, bool output);
int Set_Dtr(int fd, bool on);                      // TIOCMBIS / TIOCMBIC
int Modem_Lines(int fd, unsigned &lines);          // TIOCMGET, Line_* bits
int Line_Errors(int fd, Error_Counters &counters); // TIOCGICOUNT

// One read of at most count bytes: the byte count, 0 when nothing is queued,
// or -errno.
ssize_t Read(int fd, void *buffer, size_t count);
// One write: the bytes taken, 0 when the driver takes none now, or -errno.
ssize_t Write(int fd, const void *buffer, size_t count);
// Waits until the descriptor can take output: 1 ready, 0 time-out, -errno.
int Wait_Writable(int fd, int timeout_ms);
// Waits until input waits: 1 input, 0 time-out, -errno. A line that hung up
// (device gone, far end of a pseudo-terminal closed) also reports input that
// is not there: then hung_up is set and 0 returned.
int Wait_Readable(int fd, int timeout_ms, bool &hung_up);
// poll() for at most timeout_ms (-1: no limit): the descriptors ready, 0 at
// the time-out, or -errno.
int Wait(pollfd *fds, unsigned count, int timeout_ms);

} // namespace term
