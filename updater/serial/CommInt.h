#pragma once
#include "CommError.h"
#include "CommEventChars.h"
#include "CommEventThread.h"
#include "CommLatency.h"
#include "CommTypes.h"
#include "TransferLock.h"

#include <atomic>
#include <memory>
#include <string>

// The updater's serial port component over a Linux terminal device.
//
// Threads: Open, Close, Set_DTR and the setters belong to the owner's thread
// (in the updater, the link's thread). Read and Write may be called from any
// thread; they share the component's lock. In_Queue_Count and the purges
// take no lock. Event handlers run on the thread the dispatcher runs jobs on.
//
// Errors: every failure raises ECommError with one of the Comm_Text texts and
// the errno of the failing call, or -1 where the component found the fault.
//
// Linux differences: the driver's queue sizes are fixed by the kernel, so
// ReadBufSize and WriteBufSize are only stored; so are the XON/XOFF limits
// (ReadBufSize / 4 bytes), which the kernel chooses itself. fcDTR, every
// option but coParityCheck, ErrorChar and EvtChar have no termios form.
//
// TCustomComm holds the state and the operations; TComm makes the
// properties and the event handlers public.
class TCustomComm
{
  public:
    TCustomComm();
    virtual ~TCustomComm(); // closes the port
    TCustomComm(const TCustomComm &) = delete;
    TCustomComm &operator=(const TCustomComm &) = delete;

    // Opens DeviceName: resolves the name (PortNames.h), opens the device
    // non-blocking, refuses what is not a terminal, takes exclusive use,
    // starts the event thread, then applies the time-outs and the settings.
    // On failure the port is left closed. Texts: Port_Assigned (-1),
    // Access_Device (errno; also when another user holds the port),
    // Invalid_Handle (-1), Update_Timeouts, Update_Dcb.
    void Open();
    // Stops the event thread (without waiting for queued deliveries),
    // discards both queues, closes the device. Nothing when closed. No throw.
    void Close();
    bool Is_Open() const { return handle_ >= 0; }
    // The open descriptor, or -1.
    int Handle() const { return handle_; }
    // Whether Open got the device's low-latency mode (CommLatency.h); a
    // refusal does not fail Open. Valid after Open, owner's thread.
    const Latency_Outcome &Latency() const { return latency_; }

    // Sends count bytes, waiting with poll() while the driver's queue is full.
    // Returns count, or -1 when WriteTimeout ms passed first (bytes already
    // taken by the driver stay sent). Raises Write_Error (errno; EBADF when
    // closed).
    int Write(const void *buffer, int count);
    // Takes at most count bytes already received and returns at once: the
    // number taken, 0 when nothing is queued. Never waits for data; -1 only
    // when the lock is not free within ReadTimeout ms (a long write runs).
    // Raises Read_Error (errno; EBADF when closed, EIO when the device went).
    int Read(void *buffer, int count);
    // Waits at most timeout_ms for received input, without taking it: 1 when
    // input waits, 0 at the time-out, -1 when the line hung up (the device
    // went, or the far end of a pseudo-terminal closed). Raises Read_Error
    // (errno; EBADF when closed).
    int Wait_Input(int timeout_ms);
    // Bytes received and waiting, or -1 when closed or the device cannot say.
    int In_Queue_Count();
    // Discard received input / unsent output; nothing when closed.
    void Purge_In();
    void Purge_Out();
    // Raises (true) or drops DTR. Raises Not_Open (-1) when closed. A
    // terminal without modem lines (a pseudo-terminal) has no DTR: there this
    // does nothing and succeeds. Other failures raise Escape_Failure (errno).
    void Set_DTR(bool on);

    // Writes the line settings to an open device (nothing when closed):
    // raw mode, speed, framing, special characters, flow control, options.
    // Raises Update_Dcb (errno; EINVAL for 4 data bits, stop bits the data
    // bits cannot have, or a speed the driver cannot make exactly).
    void Apply_Settings();
    // Makes reads return at once with what is queued (nothing when closed).
    // Raises Update_Timeouts.
    void Apply_Timeouts();

  protected:
    // The step of Open that opens the device and stores its descriptor with
    // Set_Handle; raises Access_Device on failure. A subclass may replace it.
    virtual void Create_Handle();
    void Set_Handle(int fd) { handle_ = fd; }

    // Properties. Setters do nothing for the same value. "Refused" ones raise
    // Port_Assigned (-1) while open; the line settings are applied at once
    // while open (the old value is kept when the device refuses the new one)
    // and only stored while closed.
    const std::string &DeviceName() const { return device_name_; }
    void Set_DeviceName(const std::string &name); // refused
    int ReadTimeout() const { return read_timeout_ms_; }
    void Set_ReadTimeout(int ms) { read_timeout_ms_ = ms; } // next read
    int WriteTimeout() const { return write_timeout_ms_; }
    void Set_WriteTimeout(int ms) { write_timeout_ms_ = ms; } // next write
    int ReadBufSize() const { return read_buf_size_; }
    void Set_ReadBufSize(int bytes); // refused
    int WriteBufSize() const { return write_buf_size_; }
    void Set_WriteBufSize(int bytes); // refused
    TCommEventTypes MonitorEvents() const { return monitor_events_; }
    void Set_MonitorEvents(TCommEventTypes events); // refused
    TBaudrate BaudRate() const { return baud_rate_; }
    void Set_BaudRate(TBaudrate value) { Change_Setting(baud_rate_, value); }
    TParity Parity() const { return parity_; }
    void Set_Parity(TParity value) { Change_Setting(parity_, value); }
    TStopbits Stopbits() const { return stop_bits_; }
    void Set_Stopbits(TStopbits value) { Change_Setting(stop_bits_, value); }
    TDatabits Databits() const { return data_bits_; }
    void Set_Databits(TDatabits value) { Change_Setting(data_bits_, value); }
    TCommEventChars &EventChars() { return event_chars_; }
    const TCommEventChars &EventChars() const { return event_chars_; }
    void Set_EventChars(const TCommEventChars &chars) { event_chars_.Assign(chars); }
    TCommOptions Options() const { return options_; }
    void Set_Options(TCommOptions value) { Change_Setting(options_, value); }
    TFlowControl FlowControl() const { return flow_control_; }
    void Set_FlowControl(TFlowControl value) { Change_Setting(flow_control_, value); }

    // Folder whose dosdevices/ links name the ports; empty (the default)
    // means the running program's folder. Used at the next Open.
    const std::string &Program_Dir() const { return program_dir_; }
    void Set_Program_Dir(const std::string &dir) { program_dir_ = dir; }
    // How line events reach the main thread; taken at the next Open. Empty
    // (the default): handlers run on the event thread.
    void Set_Dispatcher(TCommDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }

    // Line-event handlers, called in this order for the events of one
    // delivery; each optional. Assign them while closed or on the thread
    // that runs the dispatcher's jobs. They may call Close.
    TNotifyEvent OnBreak;
    TNotifyEvent OnCts;
    TNotifyEvent OnDsr;
    TCommErrorEvent OnError; // with the Comm_Line_Error bits
    TNotifyEvent OnRing;
    TNotifyEvent OnRlsd;
    TCommRxCharEvent OnRxChar; // with the bytes waiting, never 0
    TNotifyEvent OnRxFlag;
    TNotifyEvent OnTxEmpty;

  private:
    template <typename T> void Change_Setting(T &field, T value);
    void Refuse_While_Open() const;
    void Dispatch_Events(TCommEventTypes events, unsigned errors);

    std::string device_name_ = "Com2";
    int read_timeout_ms_ = 1000;
    int write_timeout_ms_ = 1000;
    int read_buf_size_ = 4096;
    int write_buf_size_ = 2048;
    TCommEventTypes monitor_events_ = All_Comm_Events;
    TBaudrate baud_rate_ = TBaudrate::br9600;
    TParity parity_ = TParity::paNone;
    TStopbits stop_bits_ = TStopbits::sb10;
    TDatabits data_bits_ = TDatabits::da8;
    TCommEventChars event_chars_{this};
    TCommOptions options_;
    TFlowControl flow_control_ = TFlowControl::fcDefault;
    std::string program_dir_;
    TCommDispatcher dispatcher_;

    std::atomic<int> handle_{-1};
    std::string device_path_; // what Create_Handle opened, for the device's sysfs entry
    Latency_Outcome latency_;
    // Raised by every read that took bytes and every Purge_In, so the event
    // thread can tell new input from input left unread.
    std::atomic<uint64_t> input_taken_{0};
    Transfer_Lock io_lock_; // serialises Read and Write
    std::unique_ptr<TCommEventThread> event_thread_;
    // An event thread whose own handler closed the port: it finishes that
    // delivery and is joined at the next Open or at destruction.
    std::unique_ptr<TCommEventThread> retired_thread_;
};

// The component with its properties and handlers public.
class TComm : public TCustomComm
{
  public:
    using TCustomComm::TCustomComm;

    using TCustomComm::BaudRate;
    using TCustomComm::Databits;
    using TCustomComm::DeviceName;
    using TCustomComm::EventChars;
    using TCustomComm::FlowControl;
    using TCustomComm::MonitorEvents;
    using TCustomComm::Options;
    using TCustomComm::Parity;
    using TCustomComm::Program_Dir;
    using TCustomComm::ReadBufSize;
    using TCustomComm::ReadTimeout;
    using TCustomComm::Set_BaudRate;
    using TCustomComm::Set_Databits;
    using TCustomComm::Set_DeviceName;
    using TCustomComm::Set_Dispatcher;
    using TCustomComm::Set_EventChars;
    using TCustomComm::Set_FlowControl;
    using TCustomComm::Set_MonitorEvents;
    using TCustomComm::Set_Options;
    using TCustomComm::Set_Parity;
    using TCustomComm::Set_Program_Dir;
    using TCustomComm::Set_ReadBufSize;
    using TCustomComm::Set_ReadTimeout;
    using TCustomComm::Set_Stopbits;
    using TCustomComm::Set_WriteBufSize;
    using TCustomComm::Set_WriteTimeout;
    using TCustomComm::Stopbits;
    using TCustomComm::WriteBufSize;
    using TCustomComm::WriteTimeout;

    using TCustomComm::OnBreak;
    using TCustomComm::OnCts;
    using TCustomComm::OnDsr;
    using TCustomComm::OnError;
    using TCustomComm::OnRing;
    using TCustomComm::OnRlsd;
    using TCustomComm::OnRxChar;
    using TCustomComm::OnRxFlag;
    using TCustomComm::OnTxEmpty;
};
