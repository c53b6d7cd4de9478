#pragma once
// The serial line as the link sees it: bytes out, bytes in, and a bounded wait
// for input that a cancel can end. The program puts the serial port component
// behind it (updater/serial); tests put a scripted port here.
//
// Threads: one user at a time, the link's thread.
// Errors: a failure of the line throws Port_Failure, which carries the cause
// as one value up to the text the user reads. A time-out is no failure.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "Deadline.h"
#include "FailureCause.h"

class Port_Failure : public std::runtime_error
{
  public:
    explicit Port_Failure(Failure_Cause cause);
    const Failure_Cause &Cause() const { return cause_; }

  private:
    Failure_Cause cause_;
};

class Byte_Port
{
  public:
    enum class Wait { Input, Timeout, Cancelled };
    // Asked at least every Cancel_Slice_Ms during a wait.
    using Cancel_Check = std::function<bool()>;
    static constexpr int Cancel_Slice_Ms = 50;

    virtual ~Byte_Port() = default;

    // Opens the line at 115200 baud, 8 data bits, no parity, 1 stop bit, no
    // flow control, and raises DTR. Throws Port_Failure ("open").
    virtual void Open() = 0;
    // Discard what was received and not yet read / what was not yet sent, so
    // an old answer is not taken for a new one. A failure here is not reported.
    virtual void Discard_Input() = 0;
    virtual void Discard_Output() = 0;
    // Sends all of bytes. False when the line took them not all within its
    // write time-out (the reply wait then fails). Throws Port_Failure ("write").
    virtual bool Write(std::string_view bytes) = 0;
    // Takes at most max bytes already received, without waiting: the count
    // taken, 0 when nothing waits. Throws Port_Failure ("read").
    virtual std::size_t Read(char *buffer, std::size_t max) = 0;
    // Waits until input waits, the deadline passes or cancelled() says so.
    // Throws Port_Failure ("wait for input"; hung_up when the line hung up).
    virtual Wait Wait_Input(const Deadline &deadline, const Cancel_Check &cancelled) = 0;
};
