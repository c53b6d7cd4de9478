/*
 * Wraps each Linux terminal call the serial component makes, turning a failed call into its errno
 * (negated for Read, Write and the waits). Apply_Line is the main path: it fetches the current
 * attributes, lets Make_Line rewrite them through Set_Framing and Set_Flow, applies them with a
 * B-constant speed or afterwards with Set_Exact_Speed, then reads the speeds back. Blocking calls
 * run inside Uninterrupted. Wait_Readable and Wait_Writable each poll one descriptor through Wait.
 */
#include "CommTermios.h"

#include "Deadline.h"
#include "Uninterrupted.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace term
{

namespace
{

// The B-constant of a speed, or B0 when termios has none for it.
speed_t Standard_Speed(unsigned baud)
{
    // Only exact matches map, so TBaudrate values such as 14400 or 128000 fall to B0 and
    // Apply_Line sets them through Set_Exact_Speed instead.
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 1500000:
        return B1500000;
    case 2000000:
        return B2000000;
    case 3000000:
        return B3000000;
    default:
        return B0;
    }
}

// Touches only the size, parity and stop-bit flags; on EINVAL the size bits may already be
// cleared, but Apply_Line then returns without writing t to the device.
int Set_Framing(termios &t, const Line_Settings &line)
{
    t.c_cflag &= ~CSIZE;
    switch (line.data_bits) {
    case TDatabits::da4:
        return EINVAL; // no 4-bit characters on Linux
    case TDatabits::da5:
        t.c_cflag |= CS5;
        break;
    case TDatabits::da6:
        t.c_cflag |= CS6;
        break;
    case TDatabits::da7:
        t.c_cflag |= CS7;
        break;
    case TDatabits::da8:
        t.c_cflag |= CS8;
        break;
    }
    // All three parity bits are cleared first so an earlier odd, mark or space setting cannot
    // linger; CMSPAR with PARODD fixes the parity bit at 1 (mark), CMSPAR alone at 0 (space).
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (line.parity) {
    case TParity::paNone:
        break;
    case TParity::paOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case TParity::paEven:
        t.c_cflag |= PARENB;
        break;
    case TParity::paMark:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case TParity::paSpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    // CSTOPB is 1.5 stop bits with 5 data bits and 2 with more, so 1.5 exist
    // only with 5 data bits and 2 only with more; the rest would come out wrong.
    const bool five = line.data_bits == TDatabits::da5;
    // For example, sb15 with da8 or sb20 with da5 is refused, while sb15 with da5 and sb20 with
    // da7 both set CSTOPB below.
    if ((line.stop_bits == TStopbits::sb15 && !five) || (line.stop_bits == TStopbits::sb20 && five))
        return EINVAL;
    if (line.stop_bits == TStopbits::sb10)
        t.c_cflag &= ~CSTOPB;
    else
        t.c_cflag |= CSTOPB;
    return 0;
}

// fcCTS and fcSoftware only add bits: fcCTS keeps any IXON/IXOFF the driver had and fcSoftware
// keeps CRTSCTS, so only fcNone clears both handshakes and IXANY.
void Set_Flow(termios &t, TFlowControl flow)
{
    switch (flow) {
    case TFlowControl::fcNone:
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        break;
    case TFlowControl::fcCTS:
        t.c_cflag |= CRTSCTS;
        break;
    case TFlowControl::fcSoftware:
        t.c_iflag |= IXON | IXOFF;
        break;
    case TFlowControl::fcDTR:     // no DSR/DTR handshake in termios
    case TFlowControl::fcDefault: // the driver's flags stay
        break;
    }
}

} // namespace

// O_NONBLOCK keeps open from waiting on the carrier line and leaves later reads and writes
// non-blocking, which Read and Write depend on when they map EAGAIN to 0.
int Open(const std::string &path, int &fd)
{
    fd = Uninterrupted([&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    return fd < 0 ? errno : 0;
}

bool Is_Terminal(int fd)
{
    return isatty(fd) == 1;
}

// The flock comes first, so a port another holder has locked fails with EWOULDBLOCK before
// TIOCEXCL is touched; if TIOCEXCL then fails, the flock stays held until the descriptor closes.
int Take_Exclusive(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno;
    if (ioctl(fd, TIOCEXCL) != 0)
        return errno;
    return 0;
}

void Release_Exclusive(int fd)
{
    ioctl(fd, TIOCNXCL);
}

void Close(int fd)
{
    ::close(fd); // the descriptor is gone even when close reports an interruption: never retried
}

// Read-modify-write, so every attribute other than VMIN and VTIME keeps the device's value.
int Set_Immediate_Reads(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return errno;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) != 0 ? errno : 0;
}

// Works on attributes the caller fetched, so every bit not named here, such as the c_iflag flow
// bits under fcDefault, keeps the device's value.
int Make_Line(termios &t, const Line_Settings &line)
{
    // Raw: bytes pass unchanged both ways. The flow-control bits of c_iflag
    // (IXON, IXOFF, IXANY) are left to Set_Flow so fcDefault can keep them.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL makes the line ignore the modem control lines for opening and I/O, and CREAD turns
    // the receiver on; without CREAD no input arrives.
    t.c_cflag |= CLOCAL | CREAD;
    if (int err = Set_Framing(t, line))
        return err;
    t.c_cc[VSTART] = line.xon_char;
    t.c_cc[VSTOP] = line.xoff_char;
    t.c_cc[VEOF] = line.eof_char;
    Set_Flow(t, line.flow);
    if (line.parity_check)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~INPCK;
    return 0;
}

// A rate without a B-constant leaves the speed fields of t untouched, so tcsetattr writes the
// flags and Set_Exact_Speed sets the rate afterwards.
int Apply_Line(int fd, const Line_Settings &line)
{
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return errno;
    if (int err = Make_Line(t, line))
        return err;
    speed_t standard = Standard_Speed(line.baud);
    if (standard != B0) {
        t.c_cflag &= ~CIBAUD; // input speed follows output speed
        cfsetispeed(&t, standard);
        cfsetospeed(&t, standard);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return errno;
    if (standard == B0) {
        if (int err = Set_Exact_Speed(fd, line.baud))
            return err;
    }
    // A driver may round a speed it cannot make; that speed is not set.
    unsigned input = 0, output = 0;
    if (int err = Get_Speed(fd, input, output))
        return err;
    // For example, 128000 read back as 125000 gives EINVAL, even though the flags and that rounded
    // speed are already applied to the device.
    return output == line.baud && input == line.baud ? 0 : EINVAL;
}

// count is zeroed first, so a failing ioctl leaves the caller reading 0.
int Queued_Input(int fd, int &count)
{
    count = 0;
    return ioctl(fd, FIONREAD, &count) != 0 ? errno : 0;
}

int Queued_Output(int fd, int &count)
{
    count = 0;
    return ioctl(fd, TIOCOUTQ, &count) != 0 ? errno : 0;
}

// With neither flag nothing is flushed, and tcflush's result is not reported.
void Flush(int fd, bool input, bool output)
{
    if (input && output)
        tcflush(fd, TCIOFLUSH);
    else if (input)
        tcflush(fd, TCIFLUSH);
    else if (output)
        tcflush(fd, TCOFLUSH);
}

// TIOCMBIS and TIOCMBIC change only the bits in the mask, so RTS and the other lines stay as they
// are.
int Set_Dtr(int fd, bool on)
{
    int bits = TIOCM_DTR;
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 ? errno : 0;
}

// Only the four input lines are mapped, so the DTR and RTS bits TIOCMGET also reports are dropped;
// lines is 0 when the ioctl fails.
int Modem_Lines(int fd, unsigned &lines)
{
    int bits = 0;
    lines = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0)
        return errno;
    if (bits & TIOCM_CTS)
        lines |= Line_Cts;
    if (bits & TIOCM_DSR)
        lines |= Line_Dsr;
    if (bits & TIOCM_RNG)
        lines |= Line_Ring;
    if (bits & TIOCM_CAR)
        lines |= Line_Carrier;
    return 0;
}

// Unlike the other getters, this leaves counters untouched when the ioctl fails.
int Line_Errors(int fd, Error_Counters &counters)
{
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0)
        return errno;
    counters.frame = static_cast<unsigned>(icount.frame);
    counters.overrun = static_cast<unsigned>(icount.overrun);
    counters.parity = static_cast<unsigned>(icount.parity);
    counters.brk = static_cast<unsigned>(icount.brk);
    counters.buf_overrun = static_cast<unsigned>(icount.buf_overrun);
    return 0;
}

// On the non-blocking descriptor EAGAIN means "nothing now" and becomes 0, the same value as a
// zero-byte read, so callers use Wait_Readable's hung_up to tell a gone line apart.
ssize_t Read(int fd, void *buffer, size_t count)
{
    ssize_t n = Uninterrupted([&] { return ::read(fd, buffer, count); });
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

// 0 means the driver's output buffer is full; Wait_Writable tells when to try again.
ssize_t Write(int fd, const void *buffer, size_t count)
{
    ssize_t n = Uninterrupted([&] { return ::write(fd, buffer, count); });
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

int Wait(pollfd *fds, unsigned count, int timeout_ms)
{
    if (timeout_ms < 0) {
        int r = Uninterrupted([&] { return ::poll(fds, count, -1); });
        return r < 0 ? -errno : r;
    }
    // One Deadline spans every retry, so a 500 ms wait interrupted at 200 ms polls again for about
    // 300 ms rather than a fresh 500.
    const Deadline deadline{std::chrono::milliseconds(timeout_ms)};
    int r = Uninterrupted([&] { return ::poll(fds, count, deadline.remaining_ms()); });
    return r < 0 ? -errno : r;
}

int Wait_Writable(int fd, int timeout_ms)
{
    pollfd p{fd, POLLOUT, 0};
    int r = Wait(&p, 1, timeout_ms);
    if (r < 0)
        return r;
    // POLLERR or POLLNVAL without POLLOUT gives -EIO; a lone POLLHUP still counts as ready,
    // leaving the following Write to report the fault.
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLOUT))
        return -EIO;
    return r > 0 ? 1 : 0;
}

int Wait_Readable(int fd, int timeout_ms, bool &hung_up)
{
    hung_up = false;
    pollfd p{fd, POLLIN, 0};
    int r = Wait(&p, 1, timeout_ms);
    if (r <= 0)
        return r;
    // Test the hang-up first, or a caller waiting for input spins.
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hung_up = true;
        return 0;
    }
    // Any other revents returns 0, as a time-out would.
    return (p.revents & POLLIN) ? 1 : 0;
}

} // namespace term
