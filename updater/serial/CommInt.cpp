/*
 * Runs the serial port component over a terminal descriptor kept in handle_. Open resolves and
 * opens the device and takes exclusive use. It then builds the event thread, applies the
 * time-outs, the settings and low latency, and starts the thread only after all of that; any
 * failure along the way runs Close. Close stops the event thread and then takes io_lock_ before
 * closing the descriptor, so a Read or Write holding that lock keeps a valid fd until it ends.
 * Read and Purge_In raise input_taken_, which the event thread reads to tell new input from input
 * left unread.
 */
#include "CommInt.h"

#include "CommTermios.h"
#include "Deadline.h"
#include "PortNames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

using Ev = TCommEventType;

TCustomComm::TCustomComm() = default;

TCustomComm::~TCustomComm()
{
    Close();
    // Destroying the retired thread joins it, or detaches it when the destructor runs on that
    // thread itself.
    retired_thread_.reset();
}

void TCustomComm::Open()
{
    if (Is_Open())
        throw ECommError(Comm_Text::Port_Assigned, -1);
    // Disposes of an event thread that a handler's own Close retired, before a new one is made.
    retired_thread_.reset();
    device_path_.clear();
    // Cleared so a failed Open does not report the previous port's outcome.
    latency_ = {};
    Create_Handle();
    const int fd = handle_;
    if (!term::Is_Terminal(fd)) {
        term::Close(fd);
        // Create_Handle already stored fd, and Is_Open reads handle_, so it must go back to -1.
        handle_ = -1;
        throw ECommError(Comm_Text::Invalid_Handle, -1);
    }
    if (int err = term::Take_Exclusive(fd)) {
        // Someone else holds the port; their exclusive mode stays as it is.
        term::Close(fd);
        handle_ = -1;
        throw ECommError(Comm_Text::Access_Device, err);
    }
    // A failure below must not leave a half-open port behind, or every later
    // Open would be refused as "already assigned".
    try {
        try {
            // Built but not started: no delivery can reach Dispatch_Events until Start below.
            event_thread_ = std::make_unique<TCommEventThread>(
                fd, monitor_events_, dispatcher_,
                [this](TCommEventTypes events, unsigned errors) { Dispatch_Events(events, errors); },
                &input_taken_);
        } catch (const std::system_error &e) {
            // The thread's own failure (its wake-up descriptor) is reported as Access_Device with
            // that error code.
            throw ECommError(Comm_Text::Access_Device, e.code().value());
        }
        Apply_Timeouts();
        Apply_Settings();
        // Never throws: a refusal is only recorded in latency_.
        latency_ = Request_Low_Latency(fd, device_path_);
        // The kernel's queue sizes are fixed: ReadBufSize and WriteBufSize
        // have nothing to set on Linux.

        // Events flow only once the port is fully set up, so no handler
        // ever sees a half-open port.
        try {
            event_thread_->Start();
        } catch (const std::system_error &e) {
            throw ECommError(Comm_Text::Access_Device, e.code().value());
        }
    } catch (...) {
        // handle_ is still set here, so Close tears down both the thread and the descriptor.
        Close();
        throw;
    }
}

void TCustomComm::Create_Handle()
{
    const std::string dir = program_dir_.empty() ? Running_Program_Dir() : program_dir_;
    const std::string path = Resolve_Port_Name(device_name_, dir);
    int fd = -1;
    // An empty resolved path is reported as ENOENT. term::Open returns an errno and fills fd only
    // on success.
    int err = path.empty() ? ENOENT : term::Open(path, fd);
    if (err)
        throw ECommError(Comm_Text::Access_Device, err);
    handle_ = fd;
    // Kept for Request_Low_Latency, which finds the device's sysfs entry from it.
    device_path_ = path;
}

void TCustomComm::Close()
{
    if (!Is_Open())
        return;
    if (event_thread_) {
        // Moved out first, so event_thread_ is already empty while the thread is being stopped.
        std::unique_ptr<TCommEventThread> stopping = std::move(event_thread_);
        stopping->Terminate();
        // Called from a handler on the event thread, Terminate cannot join. The object is kept so
        // it is joined at the next Open or at destruction.
        if (stopping->Is_Current_Thread())
            retired_thread_ = std::move(stopping); // cannot join itself
    }
    // Waits for a Read or Write in progress, which use handle_ under this lock.
    std::lock_guard<Transfer_Lock> lock(io_lock_); // no transfer loses its descriptor
    const int fd = handle_;
    term::Flush(fd, true, true);
    term::Release_Exclusive(fd);
    term::Close(fd);
    handle_ = -1; // only now: the device is free for the next opener
}

int TCustomComm::Write(const void *buffer, int count)
{
    // One deadline covers both the wait for the lock and every poll wait. For example, with 1000
    // ms and 300 ms spent waiting for the lock, 700 ms remain for a full queue. A negative
    // time-out counts as 0.
    Deadline deadline(std::chrono::milliseconds(std::max(0, write_timeout_ms_)));
    std::unique_lock<Transfer_Lock> lock(io_lock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(deadline.remaining_ms())))
        return -1;
    const int fd = handle_;
    // Checked under the lock because Close sets -1 under the same lock.
    if (fd < 0)
        throw ECommError(Comm_Text::Write_Error, EBADF);
    if (count < 0)
        throw ECommError(Comm_Text::Write_Error, EINVAL);
    const char *bytes = static_cast<const char *>(buffer);
    int written = 0;
    while (written < count) {
        // term::Write returns a negative errno on failure and 0 when the driver took nothing. With
        // count 10, a first call that takes 6 leaves 4 for the next pass.
        ssize_t n = term::Write(fd, bytes + written, static_cast<size_t>(count - written));
        if (n < 0)
            throw ECommError(Comm_Text::Write_Error, static_cast<int>(-n));
        written += static_cast<int>(n);
        if (n > 0)
            continue;
        // The driver's queue is full: wait for room, within the time-out.
        if (deadline.expired())
            return -1;
        // A negative result is an errno. A plain time-out loops back and ends at the expired check
        // above.
        int ready = term::Wait_Writable(fd, deadline.remaining_ms());
        if (ready < 0)
            throw ECommError(Comm_Text::Write_Error, -ready);
    }
    return written;
}

int TCustomComm::Read(void *buffer, int count)
{
    std::unique_lock<Transfer_Lock> lock(io_lock_, std::defer_lock);
    // ReadTimeout bounds only the wait for the lock; the read itself never waits for data.
    if (!lock.try_lock_for(std::chrono::milliseconds(std::max(0, read_timeout_ms_))))
        return -1;
    const int fd = handle_;
    if (fd < 0)
        throw ECommError(Comm_Text::Read_Error, EBADF);
    if (count < 0)
        throw ECommError(Comm_Text::Read_Error, EINVAL);
    // Returns at once, because Apply_Timeouts set immediate reads.
    ssize_t n = term::Read(fd, buffer, static_cast<size_t>(count));
    if (n < 0)
        throw ECommError(Comm_Text::Read_Error, static_cast<int>(-n));
    // Only a read that took bytes counts, so the event thread still sees input left unread as old.
    if (n > 0)
        ++input_taken_;
    return static_cast<int>(n);
}

int TCustomComm::Wait_Input(int timeout_ms)
{
    const int fd = handle_;
    if (fd < 0)
        throw ECommError(Comm_Text::Read_Error, EBADF);
    bool hung_up = false;
    int ready = term::Wait_Readable(fd, std::max(0, timeout_ms), hung_up);
    if (ready < 0)
        throw ECommError(Comm_Text::Read_Error, -ready);
    // A hang-up wins over readiness: -1 even when input is still queued.
    return hung_up ? -1 : ready;
}

int TCustomComm::In_Queue_Count()
{
    const int fd = handle_;
    int count = 0;
    // Closed and "cannot say" both give -1; Dispatch_Events treats that as 0.
    if (fd < 0 || term::Queued_Input(fd, count) != 0)
        return -1;
    return count;
}

void TCustomComm::Purge_In()
{
    const int fd = handle_;
    if (fd >= 0) {
        term::Flush(fd, true, false);
        // Counts as taking input, so the event thread treats only what arrives next as new.
        ++input_taken_;
    }
}

void TCustomComm::Purge_Out()
{
    const int fd = handle_;
    if (fd >= 0)
        term::Flush(fd, false, true);
}

void TCustomComm::Set_DTR(bool on)
{
    const int fd = handle_;
    if (fd < 0)
        throw ECommError(Comm_Text::Not_Open, -1);
    int err = term::Set_Dtr(fd, on);
    // No modem lines at all (a pseudo-terminal): nothing to raise.
    if (err == 0 || err == ENOTTY || err == EINVAL)
        return;
    throw ECommError(Comm_Text::Escape_Failure, err);
}

void TCustomComm::Apply_Settings()
{
    const int fd = handle_;
    if (fd < 0)
        return;
    term::Line_Settings line;
    line.baud = Baud_Rate_Value(baud_rate_);
    line.parity = parity_;
    line.stop_bits = stop_bits_;
    line.data_bits = data_bits_;
    line.flow = flow_control_;
    // coParityCheck is the only option that reaches the line.
    line.parity_check = options_.Has(TCommOption::coParityCheck);
    line.xon_char = event_chars_.XonChar();
    line.xoff_char = event_chars_.XoffChar();
    line.eof_char = event_chars_.EofChar();
    if (int err = term::Apply_Line(fd, line))
        throw ECommError(Comm_Text::Update_Dcb, err);
}

void TCustomComm::Apply_Timeouts()
{
    const int fd = handle_;
    if (fd < 0)
        return;
    if (int err = term::Set_Immediate_Reads(fd))
        throw ECommError(Comm_Text::Update_Timeouts, err);
}

void TCustomComm::Refuse_While_Open() const
{
    if (Is_Open())
        throw ECommError(Comm_Text::Port_Assigned, -1);
}

void TCustomComm::Set_DeviceName(const std::string &name)
{
    // An equal value returns before the open check, so setting the same value while open does not
    // throw.
    if (name == device_name_)
        return;
    Refuse_While_Open();
    device_name_ = name;
}

void TCustomComm::Set_ReadBufSize(int bytes)
{
    if (bytes == read_buf_size_)
        return;
    Refuse_While_Open();
    read_buf_size_ = bytes;
}

void TCustomComm::Set_WriteBufSize(int bytes)
{
    if (bytes == write_buf_size_)
        return;
    Refuse_While_Open();
    write_buf_size_ = bytes;
}

void TCustomComm::Set_MonitorEvents(TCommEventTypes events)
{
    if (events == monitor_events_)
        return;
    Refuse_While_Open();
    monitor_events_ = events;
}

template <typename T> void TCustomComm::Change_Setting(T &field, T value)
{
    if (field == value)
        return;
    // Apply_Settings reads the fields, so the new value is stored first. If the device refuses it,
    // for example a speed it cannot make, the old value is restored and the error passes on. While
    // closed, Apply_Settings does nothing and the value is only stored.
    const T old = field;
    field = value;
    try {
        Apply_Settings();
    } catch (...) {
        field = old;
        throw;
    }
}

// Explicit instantiations for the header's inline setters, since the template is defined only in
// this file.
template void TCustomComm::Change_Setting(TBaudrate &, TBaudrate);
template void TCustomComm::Change_Setting(TParity &, TParity);
template void TCustomComm::Change_Setting(TStopbits &, TStopbits);
template void TCustomComm::Change_Setting(TDatabits &, TDatabits);
template void TCustomComm::Change_Setting(TCommOptions &, TCommOptions);
template void TCustomComm::Change_Setting(TFlowControl &, TFlowControl);

void TCustomComm::Dispatch_Events(TCommEventTypes events, unsigned errors)
{
    // The input count at the moment of delivery (Linux has no error state to
    // clear; the event thread already gathered the error bits).
    const int count = std::max(0, In_Queue_Count());
    // A handler may close the port; the later ones are then skipped.
    auto notify = [&](Ev event, const TNotifyEvent &handler) {
        // Is_Open is checked again before each handler, because an earlier handler may have closed
        // the port.
        if (events.Has(event) && handler && Is_Open())
            handler(*this);
    };
    notify(Ev::evBreak, OnBreak);
    notify(Ev::evCts, OnCts);
    notify(Ev::evDsr, OnDsr);
    if (events.Has(Ev::evError) && OnError && Is_Open())
        OnError(*this, errors);
    notify(Ev::evRing, OnRing);
    notify(Ev::evRlsd, OnRlsd);
    // count != 0 keeps OnRxChar from ever receiving 0.
    if (events.Has(Ev::evRxChar) && OnRxChar && count != 0 && Is_Open())
        OnRxChar(*this, count);
    notify(Ev::evRxFlag, OnRxFlag);
    notify(Ev::evTxEmpty, OnTxEmpty);
}
