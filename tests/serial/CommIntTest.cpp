/*
 * Drives TComm against pseudo-terminals that Link_Com maps to COM names in a temp program folder.
 * Data goes in through Write or the master side and is read at the other end, and the slave's
 * termios attributes are read back to see what each setting did. Failures arrive as ECommError,
 * whose what() joins Text() with "(Error: code) " and a trailing space. Values set while closed
 * take effect only at Open, some line settings apply at once while open, and framings a
 * pseudo-terminal cannot show are checked by calling term::Make_Line on bare termios structs.
 */
#include "CommInt.h"

#include "CommTermios.h"
#include "SerialFixtures.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{

// Runs what and expects ECommError with exactly this message and code.
template <typename F> void Expect_Comm_Error(F what, const std::string &message, int code)
{
    // The ADD_FAILURE after what() runs only when nothing was thrown; an exception of any other
    // type escapes and fails the test.
    try {
        what();
        ADD_FAILURE() << "no ECommError, expected: " << message;
    } catch (const ECommError &e) {
        EXPECT_EQ(std::string(e.what()), message);
        EXPECT_EQ(e.Error_Code(), code);
    }
}

// A non-void helper cannot use ASSERT, so a failing tcgetattr is only reported and the zeroed
// struct is returned.
termios Attributes(int fd)
{
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return t;
}

// A temp program folder whose COM7 is a fresh pseudo-terminal.
class CommOnPty : public ::testing::Test
{
  protected:
    CommOnPty()
    {
        Link_Com(dir.path(), 7, pty.slave_path());
        comm.Set_Program_Dir(dir.path());
        // The \\.\COM7 form is used here while other tests give plain COM7 for the same link;
        // DeviceName keeps the string as given.
        comm.Set_DeviceName("\\\\.\\COM7");
    }

    void Open_Link_Settings()
    {
        comm.Set_BaudRate(TBaudrate::br115200);
        comm.Set_Databits(TDatabits::da8);
        comm.Set_Parity(TParity::paNone);
        comm.Set_Stopbits(TStopbits::sb10);
        comm.Set_FlowControl(TFlowControl::fcNone);
        comm.Open();
    }

    // Reads what the component has received, waiting for count bytes.
    std::string Receive(int count)
    {
        // Each poll reads exactly what is queued, and a negative Read count adds nothing. If
        // Wait_For gives up, the bytes received so far are still returned, so the caller's
        // comparison shows the shortfall.
        std::string data;
        Wait_For([&] {
            int queued = comm.In_Queue_Count();
            if (queued > 0) {
                std::string part(static_cast<size_t>(queued), '\0');
                int n = comm.Read(part.data(), queued);
                EXPECT_GE(n, 0);
                data.append(part, 0, static_cast<size_t>(std::max(n, 0)));
            }
            return static_cast<int>(data.size()) >= count;
        });
        return data;
    }

    TempDir dir;
    Pty_Pair pty;
    TComm comm;
};

TEST_F(CommOnPty, OpensCom7LinkedToPtyAt115200And8N1AndExchangesDataBothWays)
{
    Open_Link_Settings();
    ASSERT_TRUE(comm.Is_Open());
    // DTR is set only after Open, because on a closed port Set_DTR throws.
    comm.Set_DTR(true);

    termios t = Attributes(pty.slave());
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(cfgetispeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);

    const std::string frame = "R0004000\r";
    ASSERT_EQ(comm.Write(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    EXPECT_EQ(pty.Read_Master(frame.size()), frame);

    const std::string reply = "O.K.\r\n";
    pty.Write_Master(reply);
    EXPECT_EQ(Receive(static_cast<int>(reply.size())), reply);

    comm.Close();
    EXPECT_FALSE(comm.Is_Open());
    // Closed cleanly: the port opens again.
    comm.Open();
    EXPECT_TRUE(comm.Is_Open());
}

TEST(Comm, Defaults)
{
    TComm comm;
    EXPECT_FALSE(comm.Is_Open());
    EXPECT_EQ(comm.DeviceName(), "Com2");
    EXPECT_EQ(comm.ReadTimeout(), 1000);
    EXPECT_EQ(comm.WriteTimeout(), 1000);
    EXPECT_EQ(comm.ReadBufSize(), 4096);
    EXPECT_EQ(comm.WriteBufSize(), 2048);
    EXPECT_EQ(comm.MonitorEvents(), All_Comm_Events);
    EXPECT_EQ(comm.MonitorEvents().Bits(), 0x1FFu); // all nine
    EXPECT_EQ(comm.BaudRate(), TBaudrate::br9600);
    EXPECT_EQ(comm.Parity(), TParity::paNone);
    EXPECT_EQ(comm.Stopbits(), TStopbits::sb10);
    EXPECT_EQ(comm.Databits(), TDatabits::da8);
    // 17 and 19 are the ASCII XON and XOFF codes; they reach VSTART and VSTOP on open.
    EXPECT_EQ(comm.EventChars().XonChar(), 17);
    EXPECT_EQ(comm.EventChars().XoffChar(), 19);
    EXPECT_EQ(comm.EventChars().ErrorChar(), 0);
    EXPECT_EQ(comm.EventChars().EofChar(), 0);
    EXPECT_EQ(comm.EventChars().EvtChar(), 0);
    EXPECT_TRUE(comm.Options().Empty());
    EXPECT_EQ(comm.FlowControl(), TFlowControl::fcDefault);
}

TEST(Comm, OpenFailuresLeaveThePortClosed)
{
    TempDir dir;
    Write_All(dir.file("plain.txt"), "not a device");
    // A regular file and /dev/null are refused as non-terminals with code -1. The link to a
    // missing file, the unlinked COM97 and the empty name each fail with ENOENT.
    Link_Com(dir.path(), 3, dir.file("plain.txt"));
    Link_Com(dir.path(), 4, "/dev/null"); // a character device, but no terminal
    Link_Com(dir.path(), 5, dir.file("missing"));

    struct Case {
        const char *name;
        std::string message;
        int code;
    };
    const Case cases[] = {
        {"COM3", "Invalid device handle, access denied (Error: -1) ", -1},
        {"COM4", "Invalid device handle, access denied (Error: -1) ", -1},
        {"COM5", "Error accessing specified device (Error: 2) ", ENOENT},
        {"COM97", "Error accessing specified device (Error: 2) ", ENOENT},
        {"", "Error accessing specified device (Error: 2) ", ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TComm comm;
        comm.Set_Program_Dir(dir.path());
        comm.Set_DeviceName(c.name);
        Expect_Comm_Error([&] { comm.Open(); }, c.message, c.code);
        EXPECT_FALSE(comm.Is_Open());
        // In_Queue_Count reports a closed port as -1.
        EXPECT_EQ(comm.In_Queue_Count(), -1);
    }
}

TEST(Comm, OperationsOnAClosedPort)
{
    TComm comm;
    char byte = 0;
    // Set_DTR is refused up front with code -1, whereas Read and Write fail at the system call on
    // the closed descriptor with EBADF. The purges, Close and both Apply calls throw nothing.
    Expect_Comm_Error([&] { comm.Set_DTR(true); }, "Port not open, unable to complete operation (Error: -1) ",
                      -1);
    Expect_Comm_Error([&] { comm.Read(&byte, 1); }, "Read error (Error: 9) ", EBADF);
    Expect_Comm_Error([&] { comm.Write(&byte, 1); }, "Write error (Error: 9) ", EBADF);
    EXPECT_EQ(comm.In_Queue_Count(), -1);
    comm.Purge_In();
    comm.Purge_Out();
    comm.Close();
    comm.Apply_Settings();
    comm.Apply_Timeouts();
    EXPECT_FALSE(comm.Is_Open());
}

TEST_F(CommOnPty, OpenOnAnOpenPortIsRefused)
{
    comm.Open();
    // The refused second Open leaves the first one's descriptor alone, so the port stays open.
    Expect_Comm_Error([&] { comm.Open(); }, "Port already assigned (open) (Error: -1) ", -1);
    EXPECT_TRUE(comm.Is_Open());
}

TEST_F(CommOnPty, ExclusiveUse)
{
    comm.Open();
    // While another TComm holds the device, both the COM name and the slave's own path are
    // refused.
    for (const char *name : {"COM7", pty.slave_path().c_str()}) {
        TComm other;
        other.Set_Program_Dir(dir.path());
        other.Set_DeviceName(name);
        try {
            other.Open();
            ADD_FAILURE() << "second open of " << name << " succeeded";
        } catch (const ECommError &e) {
            EXPECT_EQ(e.Text(), "Error accessing specified device");
            // EBUSY from TIOCEXCL, or EWOULDBLOCK from the lock (root passes TIOCEXCL).
            EXPECT_TRUE(e.Error_Code() == EBUSY || e.Error_Code() == EWOULDBLOCK) << e.Error_Code();
        }
        EXPECT_FALSE(other.Is_Open());
    }
    // The refused opener did not disturb the holder.
    ASSERT_EQ(comm.Write("a", 1), 1);
    EXPECT_EQ(pty.Read_Master(1), "a");

    comm.Close();
    // A fresh component can open once the holder has closed, so Close released both the exclusive
    // mode and the lock.
    TComm next;
    next.Set_Program_Dir(dir.path());
    next.Set_DeviceName("COM7");
    next.Open();
    EXPECT_TRUE(next.Is_Open());
}

TEST_F(CommOnPty, PropertiesRefusedWhileOpen)
{
    comm.Open();
    const std::string refused = "Port already assigned (open) (Error: -1) ";
    // Each is refused with the same message as a second Open, and every stored value stays as it
    // was.
    Expect_Comm_Error([&] { comm.Set_DeviceName("COM8"); }, refused, -1);
    Expect_Comm_Error([&] { comm.Set_ReadBufSize(8192); }, refused, -1);
    Expect_Comm_Error([&] { comm.Set_WriteBufSize(8192); }, refused, -1);
    Expect_Comm_Error([&] { comm.Set_MonitorEvents({TCommEventType::evRxChar}); }, refused, -1);
    EXPECT_EQ(comm.DeviceName(), "\\\\.\\COM7");
    EXPECT_EQ(comm.ReadBufSize(), 4096);
    EXPECT_EQ(comm.WriteBufSize(), 2048);
    EXPECT_EQ(comm.MonitorEvents(), All_Comm_Events);

    // The same value is no change; the time-outs may change at any time.
    comm.Set_DeviceName("\\\\.\\COM7");
    comm.Set_ReadBufSize(4096);
    comm.Set_MonitorEvents(All_Comm_Events);
    comm.Set_ReadTimeout(50);
    comm.Set_WriteTimeout(60);
    EXPECT_EQ(comm.ReadTimeout(), 50);
    EXPECT_EQ(comm.WriteTimeout(), 60);

    comm.Close();
    // Once the port is closed, the same setters are accepted.
    comm.Set_ReadBufSize(8192);
    comm.Set_DeviceName("COM8");
    EXPECT_EQ(comm.ReadBufSize(), 8192);
    EXPECT_EQ(comm.DeviceName(), "COM8");
}

TEST_F(CommOnPty, OpenAppliesRawModeAndImmediateReads)
{
    comm.Set_FlowControl(TFlowControl::fcNone); // or XON and XOFF would be taken as flow control
    comm.Open();
    termios t = Attributes(pty.slave());
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // VMIN and VTIME of 0 make reads return at once with whatever is queued, which
    // ReadWithNothingQueuedReturnsZeroAtOnce relies on.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // VSTART and VSTOP hold the default XON and XOFF characters even with flow control off.
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    // Bytes pass unchanged both ways.
    const std::string binary("\r\n\x00\x03\x11\x13\xff", 7);
    ASSERT_EQ(comm.Write(binary.data(), 7), 7);
    EXPECT_EQ(pty.Read_Master(7), binary);
    pty.Write_Master(binary);
    EXPECT_EQ(Receive(7), binary);
}

struct Framing_Case {
    TParity parity;
    TStopbits stop;
    TDatabits data;
    tcflag_t expected; // the PARENB, PARODD, CMSPAR, CSTOPB and CSIZE bits
};

// CMSPAR makes the parity bit fixed: with PARODD it is mark, without it space. 1.5 stop bits with
// 5 data bits are expressed as CSTOPB.
const Framing_Case Framing_Cases[] = {
    {TParity::paNone, TStopbits::sb10, TDatabits::da8, CS8},
    {TParity::paOdd, TStopbits::sb10, TDatabits::da8, CS8 | PARENB | PARODD},
    {TParity::paEven, TStopbits::sb20, TDatabits::da7, CS7 | PARENB | CSTOPB},
    {TParity::paMark, TStopbits::sb10, TDatabits::da6, CS6 | PARENB | PARODD | CMSPAR},
    {TParity::paSpace, TStopbits::sb15, TDatabits::da5, CS5 | PARENB | CMSPAR | CSTOPB},
};

// A pseudo-terminal forces CS8 and no parity, so the framing is checked on
// the attributes the seam writes, starting from every bit set and none set.
TEST(CommTermios, FramingTable)
{
    for (const Framing_Case &c : Framing_Cases) {
        // Starting from 0x00 and from 0xFF shows that Make_Line clears, as well as sets, each bit
        // it owns.
        for (int fill : {0x00, 0xFF}) {
            termios t;
            std::memset(&t, fill, sizeof t);
            term::Line_Settings line;
            line.parity = c.parity;
            line.stop_bits = c.stop;
            line.data_bits = c.data;
            ASSERT_EQ(term::Make_Line(t, line), 0);
            EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB | CSIZE), c.expected)
                << "parity " << static_cast<int>(c.parity) << ", stop " << static_cast<int>(c.stop)
                << ", data " << static_cast<int>(c.data) << ", fill " << fill;
        }
    }
    // Framings a UART cannot make: 4 data bits; 1.5 stop bits exist only with
    // 5 data bits, and 2 stop bits never do with 5.
    const Framing_Case refused[] = {
        {TParity::paNone, TStopbits::sb10, TDatabits::da4, 0},
        {TParity::paNone, TStopbits::sb15, TDatabits::da6, 0},
        {TParity::paNone, TStopbits::sb15, TDatabits::da7, 0},
        {TParity::paEven, TStopbits::sb15, TDatabits::da8, 0},
        {TParity::paNone, TStopbits::sb20, TDatabits::da5, 0},
    };
    for (const Framing_Case &c : refused) {
        termios t{};
        term::Line_Settings line;
        line.parity = c.parity;
        line.stop_bits = c.stop;
        line.data_bits = c.data;
        // EINVAL is the code that surfaces as "Error: 22" when Set_Databits, Set_Stopbits or Open
        // meet such a framing.
        EXPECT_EQ(term::Make_Line(t, line), EINVAL)
            << "stop " << static_cast<int>(c.stop) << ", data " << static_cast<int>(c.data);
    }
}

TEST_F(CommOnPty, StopBitsApplyAtOnceWhileOpen)
{
    comm.Open();
    // Each Set_Stopbits on an open port reaches the device before it returns, as the next
    // tcgetattr shows.
    comm.Set_Stopbits(TStopbits::sb20);
    EXPECT_NE(Attributes(pty.slave()).c_cflag & CSTOPB, 0u);
    comm.Set_Stopbits(TStopbits::sb10);
    EXPECT_EQ(Attributes(pty.slave()).c_cflag & CSTOPB, 0u);
}

TEST_F(CommOnPty, SettingsChangedWhileClosedWaitForOpen)
{
    // The slave is first put at 9600, so a later reading of 57600 can only come from Open.
    termios t = Attributes(pty.slave());
    cfsetspeed(&t, B9600);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);

    comm.Set_BaudRate(TBaudrate::br57600);
    comm.Set_Stopbits(TStopbits::sb20);
    // While the port is closed the setters only store their values; the device keeps 9600 and one
    // stop bit.
    t = Attributes(pty.slave());
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);

    comm.Open();
    t = Attributes(pty.slave());
    EXPECT_EQ(cfgetospeed(&t), B57600);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST_F(CommOnPty, EveryBaudRateIsSetExactly)
{
    comm.Open();
    // Walks every enumerator up to br3000000. Get_Speed reports actual numbers, so rates with and
    // without a B-constant are compared alike against Baud_Rate_Value.
    for (int i = 0; i <= static_cast<int>(TBaudrate::br3000000); ++i) {
        const TBaudrate rate = static_cast<TBaudrate>(i);
        comm.Set_BaudRate(rate);
        unsigned input = 0, output = 0;
        ASSERT_EQ(term::Get_Speed(pty.slave(), input, output), 0);
        EXPECT_EQ(output, Baud_Rate_Value(rate));
        EXPECT_EQ(input, Baud_Rate_Value(rate));
    }
    // Back from a rate without a B-constant to one with it.
    comm.Set_BaudRate(TBaudrate::br115200);
    termios t = Attributes(pty.slave());
    EXPECT_EQ(cfgetospeed(&t), B115200);
}

TEST_F(CommOnPty, RefusedSettingKeepsTheOldValue)
{
    comm.Open();
    // Both the stored value and the device keep the previous framing after the refusal.
    Expect_Comm_Error([&] { comm.Set_Databits(TDatabits::da4); },
                      "Error updating DataControlBlock (Error: 22) ", EINVAL);
    EXPECT_EQ(comm.Databits(), TDatabits::da8);
    EXPECT_EQ(Attributes(pty.slave()).c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // 1.5 stop bits with 8 data bits would come out as 2.
    Expect_Comm_Error([&] { comm.Set_Stopbits(TStopbits::sb15); },
                      "Error updating DataControlBlock (Error: 22) ", EINVAL);
    EXPECT_EQ(comm.Stopbits(), TStopbits::sb10);
    EXPECT_EQ(Attributes(pty.slave()).c_cflag & CSTOPB, 0u);
    // The port still takes other changes.
    comm.Set_Stopbits(TStopbits::sb20);
    EXPECT_NE(Attributes(pty.slave()).c_cflag & CSTOPB, 0u);
}

TEST_F(CommOnPty, OpenWithRefusedSettingsFailsClosedAndCanRetry)
{
    comm.Set_Databits(TDatabits::da4);
    // Open fails at the framing step with the same error and leaves the port closed.
    Expect_Comm_Error([&] { comm.Open(); }, "Error updating DataControlBlock (Error: 22) ", EINVAL);
    EXPECT_FALSE(comm.Is_Open());
    comm.Set_Databits(TDatabits::da8);
    comm.Open(); // the failed attempt left no lock behind
    EXPECT_TRUE(comm.Is_Open());
}

struct Flow_Case {
    TFlowControl flow;
    bool crtscts, ixon, ixoff, ixany; // expected after open, starting from all set
};

// fcNone clears all four bits, while fcDefault and fcDTR leave them as found: set here, and for
// fcDefault clear again in the next table.
const Flow_Case Flow_From_All_Set[] = {
    {TFlowControl::fcNone, false, false, false, false},
    {TFlowControl::fcDefault, true, true, true, true},
    {TFlowControl::fcDTR, true, true, true, true},
};

// fcCTS sets only CRTSCTS, and fcSoftware sets IXON and IXOFF but not IXANY.
const Flow_Case Flow_From_None_Set[] = {
    {TFlowControl::fcCTS, true, false, false, false},
    {TFlowControl::fcSoftware, false, true, true, false},
    {TFlowControl::fcDefault, false, false, false, false},
};

void Check_Flow(const Pty_Pair &pty, TComm &comm, const Flow_Case &c, bool start_all_set)
{
    SCOPED_TRACE("flow " + std::to_string(static_cast<int>(c.flow)) +
                 (start_all_set ? " from all" : " from none"));
    // The slave's flags are preset before Open because the flow mode is applied on open. The port
    // is closed after each case so the next case opens afresh.
    termios t = Attributes(pty.slave());
    if (start_all_set) {
        t.c_cflag |= CRTSCTS;
        t.c_iflag |= IXON | IXOFF | IXANY;
    } else {
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
    }
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
    comm.Set_FlowControl(c.flow);
    comm.Open();
    t = Attributes(pty.slave());
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixoff);
    EXPECT_EQ((t.c_iflag & IXANY) != 0, c.ixany);
    comm.Close();
}

TEST_F(CommOnPty, FlowControl)
{
    for (const Flow_Case &c : Flow_From_All_Set)
        Check_Flow(pty, comm, c, true);
    for (const Flow_Case &c : Flow_From_None_Set)
        Check_Flow(pty, comm, c, false);
}

TEST_F(CommOnPty, ParityCheckOptionAndSpecialCharacters)
{
    comm.Open();
    // Options change the open device at once: coParityCheck sets INPCK, and dropping it clears the
    // bit again.
    comm.Set_Options({TCommOption::coParityCheck, TCommOption::coNullStrip});
    EXPECT_NE(Attributes(pty.slave()).c_iflag & INPCK, 0u);
    comm.Set_Options({TCommOption::coNullStrip});
    EXPECT_EQ(Attributes(pty.slave()).c_iflag & INPCK, 0u);

    // A change made through the live EventChars() reaches VSTART with no further call.
    comm.EventChars().Set_XonChar(5);
    EXPECT_EQ(Attributes(pty.slave()).c_cc[VSTART], 5);

    TComm source;
    source.EventChars().Set_XonChar(1);
    source.EventChars().Set_XoffChar(2);
    source.EventChars().Set_ErrorChar(3);
    source.EventChars().Set_EofChar(4);
    source.EventChars().Set_EvtChar(6);
    // Set_EventChars copies all five characters, but only XON and XOFF are checked on the device.
    comm.Set_EventChars(source.EventChars());
    const TCommEventChars &chars = comm.EventChars();
    EXPECT_EQ(chars.XonChar(), 1);
    EXPECT_EQ(chars.XoffChar(), 2);
    EXPECT_EQ(chars.ErrorChar(), 3);
    EXPECT_EQ(chars.EofChar(), 4);
    EXPECT_EQ(chars.EvtChar(), 6);
    termios t = Attributes(pty.slave());
    EXPECT_EQ(t.c_cc[VSTART], 1);
    EXPECT_EQ(t.c_cc[VSTOP], 2);
}

TEST_F(CommOnPty, ReadWithNothingQueuedReturnsZeroAtOnce)
{
    comm.Set_ReadTimeout(60000);
    comm.Open();
    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    // The 60 s read timeout does not make an empty read wait; 30 s is only a loose bound on "at
    // once".
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(comm.In_Queue_Count(), 0);
}

TEST_F(CommOnPty, QueueCountsReadsAndPurge)
{
    comm.Open();
    pty.Write_Master("abcdef");
    ASSERT_TRUE(Wait_For([&] { return comm.In_Queue_Count() == 6; }));
    char buffer[16] = {};
    EXPECT_EQ(comm.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(comm.In_Queue_Count(), 2);
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 2); // at most what is queued
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(comm.In_Queue_Count(), 0);

    pty.Write_Master("stale");
    ASSERT_TRUE(Wait_For([&] { return comm.In_Queue_Count() == 5; }));
    // Purge_In drops bytes already queued, so the next read gets nothing and the fresh bytes later
    // arrive alone.
    comm.Purge_In();
    EXPECT_EQ(comm.In_Queue_Count(), 0);
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 0);
    comm.Purge_Out(); // nothing unsent on a pseudo-terminal; must simply succeed
    pty.Write_Master("fresh");
    EXPECT_EQ(Receive(5), "fresh");
}

TEST_F(CommOnPty, LargeTransfersBothWaysKeepEveryByteInOrder)
{
    Open_Link_Settings();
    std::string out(200000, '\0');
    // i * 7 repeats every 256 bytes and i / 251 shifts that cycle, so a dropped, doubled or moved
    // block changes the comparison.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(i * 7 + i / 251);

    std::string at_master;
    // The master is read on another thread while Write runs; otherwise the pseudo-terminal's
    // buffers would fill and the write would stall, as the next test shows.
    std::thread reader([&] { at_master = pty.Read_Master(out.size()); });
    // Wait_Budget_Ms replaces the 1000 ms default so the whole 200000 bytes fit within the allowed
    // time.
    comm.Set_WriteTimeout(Wait_Budget_Ms);
    EXPECT_EQ(comm.Write(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    reader.join();
    // EXPECT_TRUE with == makes a failure print only the size instead of both 200000-byte strings.
    EXPECT_TRUE(at_master == out) << "bytes differ at the master side, got " << at_master.size();

    std::thread writer([&] { pty.Write_Master(out); });
    std::string at_comm = Receive(static_cast<int>(out.size()));
    writer.join();
    EXPECT_TRUE(at_comm == out) << "bytes differ at the component, got " << at_comm.size();
}

TEST_F(CommOnPty, WriteReturnsMinusOneWhenTheLineTakesNothingWithinWriteTimeout)
{
    comm.Set_WriteTimeout(300);
    comm.Open();
    // Nobody reads the master: the pseudo-terminal's buffers fill up.
    std::string big(8 * 1024 * 1024, 'x');
    // Write returns -1, rather than throwing, when the 300 ms timeout runs out before all 8 MiB
    // are taken.
    EXPECT_EQ(comm.Write(big.data(), static_cast<int>(big.size())), -1);
    // The port stays usable for a short write once the other end drains it.
    comm.Purge_Out();
    // The drain thread reads up to the whole buffer for 2000 ms, which makes room for the single
    // byte.
    std::thread drain([&] { pty.Read_Master(big.size(), 2000); });
    comm.Set_WriteTimeout(Wait_Budget_Ms);
    EXPECT_EQ(comm.Write("z", 1), 1);
    drain.join();
}

TEST(Comm, TransfersAfterTheDeviceHungUpAreErrors)
{
    TempDir dir;
    auto pty = std::make_unique<Pty_Pair>();
    Link_Com(dir.path(), 7, pty->slave_path());
    TComm comm;
    comm.Set_Program_Dir(dir.path());
    comm.Set_DeviceName("COM7");
    comm.Open();
    // Destroying the pair closes the master side, so the slave sees a hang-up.
    pty.reset(); // the other end is gone, as when an adapter is pulled
    char buffer[4] = {};
    Expect_Comm_Error([&] { comm.Write(buffer, 4); }, "Write error (Error: 5) ", EIO);
    int n = 0;
    // Read may either throw "Read error" or return a count. A thrown code is made negative, so
    // both outcomes meet the same check.
    try {
        n = comm.Read(buffer, sizeof buffer);
    } catch (const ECommError &e) {
        EXPECT_EQ(e.Text(), "Read error");
        n = -e.Error_Code();
    }
    EXPECT_LE(n, 0) << "no data can come from a hung-up device";
    // Close still works on a hung-up port.
    comm.Close();
    EXPECT_FALSE(comm.Is_Open());
}

TEST_F(CommOnPty, SetDtrOnAPseudoTerminalSucceeds)
{
    comm.Open();
    // Setting and clearing DTR both succeed on the pseudo-terminal, and the port stays open.
    comm.Set_DTR(true);
    comm.Set_DTR(false);
    EXPECT_TRUE(comm.Is_Open());
}

} // namespace
