/*
 * Adapts the serial port component to the link's Byte_Port. Each ECommError the component throws
 * is turned into a Port_Failure carrying a Failure_Cause with the operation, a non-negative code
 * and the fault's text. An open that fails also gets a detail line built from what the system says
 * about the device: it is missing, access is denied, or other processes hold it. The constructor
 * only sets the line up; Open opens the port, raises DTR, and reports a refused low-latency
 * setting through the notice without failing. Wait_Input waits in short slices so that a cancel is
 * seen between them.
 */
#include "CommBytePort.h"

#include "PortInfo.h"
#include "PortNames.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace
{

// The component uses -1 for faults it found itself; these are reported with code 0.
[[noreturn]] void Fail(const char *operation, const ECommError &e)
{
    throw Port_Failure({operation, std::max(0, e.Error_Code()), e.Text()});
}

// Why the device behind port_name cannot be opened, as far as the system tells.
std::string Open_Failure_Detail(const std::string &port_name, int error)
{
    // A name that resolves to no device gets a message about the name itself, and no probe is
    // made.
    std::string device = Resolve_Port_Name(port_name);
    if (device.empty())
        return "there is no serial device for " + port_name;
    std::error_code ec;
    // If the symlink cannot be resolved, the resolved name is kept as it is.
    if (std::string real = std::filesystem::canonical(device, ec).string(); !ec)
        device = real; // the device itself, not the link that names it
    Open_Problem p = Explain_Open_Failure(device, error);
    std::string holders;
    // Builds a list such as "process 812 (minicom), process 903"; a holder with no name is given
    // by its pid alone.
    for (const Port_Holder &h : p.holders)
        holders += (holders.empty() ? "process " : ", process ") + std::to_string(h.pid) +
                   (h.name.empty() ? "" : " (" + h.name + ")");
    switch (p.kind) {
    case Open_Problem_Kind::No_Access:
        return "you have no access to " + device + "; membership of the group " + p.group +
               " grants it (sudo usermod -aG " + p.group + " $USER, then log in again)";
    case Open_Problem_Kind::Held:
        return "another program holds " + device + (holders.empty() ? "" : ": " + holders);
    case Open_Problem_Kind::Missing:
        return "no serial device is connected at " + device;
    case Open_Problem_Kind::Other:
        // For any other cause, the detail is empty unless some process has the device open.
        return holders.empty() ? "" : device + " is open in " + holders;
    case Open_Problem_Kind::None:
        break;
    }
    return {};
}

} // namespace

Comm_Byte_Port::Comm_Byte_Port(const std::string &port_name, Notice notice) : notice_(std::move(notice))
{
    // An empty notice would otherwise be called on the link's thread, so it is replaced by a
    // writer to standard error that flushes each line.
    if (!notice_)
        notice_ = [](const std::string &line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        };
    // Nobody here handles line events: watching for them would only wake the
    // event thread for every character, and every 50 ms on an idle real port.
    comm_.Set_MonitorEvents({});
    comm_.Set_BaudRate(TBaudrate::br115200);
    comm_.Set_Databits(TDatabits::da8);
    comm_.Set_DeviceName(port_name);
    comm_.Set_FlowControl(TFlowControl::fcNone);
    comm_.Set_Parity(TParity::paNone);
    comm_.Set_Stopbits(TStopbits::sb10);
}

void Comm_Byte_Port::Open()
{
    try {
        comm_.Open();
        comm_.Set_DTR(true);
    } catch (const ECommError &e) {
        // Closing here means a failure after the open itself (raising DTR, say) does not leave the
        // port open.
        comm_.Close();
        Failure_Cause cause{"open", std::max(0, e.Error_Code()), e.Text()};
        // The detail is worked out from the raw code, -1 included, while the cause keeps the
        // clamped one.
        cause.detail = Open_Failure_Detail(comm_.DeviceName(), e.Error_Code());
        throw Port_Failure(std::move(cause));
    }
    // Latency is checked only after a successful open; a refusal is only a notice, and the port is
    // still used.
    const Latency_Outcome &latency = comm_.Latency();
    if (latency.state == Latency_State::Refused)
        notice_("Serial port " + comm_.DeviceName() + ": low latency could not be switched on: " +
                latency.reason + ". The update works, but every block may wait for the adapter's timer.");
}

void Comm_Byte_Port::Discard_Input()
{
    comm_.Purge_In();
}

void Comm_Byte_Port::Discard_Output()
{
    comm_.Purge_Out();
}

bool Comm_Byte_Port::Write(std::string_view bytes)
{
    try {
        // -1: the time-out passed first.
        return comm_.Write(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX))) >= 0;
    } catch (const ECommError &e) {
        Fail("write", e);
    }
}

std::size_t Comm_Byte_Port::Read(char *buffer, std::size_t max)
{
    try {
        // -1: the lock was not free in time; nothing was taken.
        int n = comm_.Read(buffer, static_cast<int>(std::min<std::size_t>(max, INT_MAX)));
        // A negative count is returned as 0, so the caller sees that nothing was read.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    } catch (const ECommError &e) {
        Fail("read", e);
    }
}

Byte_Port::Wait Comm_Byte_Port::Wait_Input(const Deadline &deadline, const Cancel_Check &cancelled)
{
    // Each pass checks for a cancel, then waits at most Cancel_Slice_Ms or the time remaining,
    // whichever is less, so a cancel is noticed within one slice.
    for (;;) {
        if (cancelled && cancelled())
            return Wait::Cancelled;
        int ready = 0;
        try {
            ready = comm_.Wait_Input(std::min(deadline.remaining_ms(), Cancel_Slice_Ms));
        } catch (const ECommError &e) {
            Fail("wait for input", e);
        }
        // A negative result from the component means the line hung up; this is thrown, not treated
        // as a time-out.
        if (ready < 0)
            throw Port_Failure({"wait for input", 0, "the serial line hung up", true});
        if (ready > 0)
            return Wait::Input;
        // With no input and time still left, the loop checks for a cancel again and takes another
        // slice.
        if (deadline.expired())
            return Wait::Timeout;
    }
}

std::unique_ptr<Byte_Port> Make_Comm_Port(const std::string &port_name, Comm_Byte_Port::Notice notice)
{
    // The port is made closed; the link opens it later on its own thread.
    return std::make_unique<Comm_Byte_Port>(port_name, std::move(notice));
}
