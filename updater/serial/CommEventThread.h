#pragma once
#include "CommTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The line-event thread of the serial port component. It watches an open
// terminal for the chosen events (received characters, line errors and
// breaks, modem-line changes, output queue empty) and hands each batch to the
// owner's main thread through the dispatcher, then waits until that delivery
// has run before it looks again.
//
// Received characters wake the thread at once; the other events have no
// wake-up on Linux and are sampled every Sample_Interval_Ms, as is a queue
// that still holds unread input. A terminal without modem lines or error
// counters (a pseudo-terminal) simply never reports those events.
// evRxFlag (event character received) cannot be seen without consuming the
// input and is never reported.
class TCommEventThread
{
  public:
    // Runs on the main thread (or on this thread when there is no
    // dispatcher) with the events seen and the line-error bits
    // (Comm_Line_Error) gathered since the last delivery.
    using Deliver = std::function<void(TCommEventTypes events, unsigned errors)>;

    static constexpr int Sample_Interval_Ms = 50;

    // Prepares the thread; Start runs it. fd stays the caller's and must
    // stay open until Terminate has returned; so must input_taken, which the
    // owner raises whenever it reads or discards input (may be null). An
    // empty dispatcher runs deliveries on the event thread itself. Throws
    // std::system_error when the wake-up descriptor cannot be made.
    TCommEventThread(int fd, TCommEventTypes events, TCommDispatcher dispatcher, Deliver deliver,
                     const std::atomic<uint64_t> *input_taken = nullptr);
    // Terminates; joins the thread, or detaches it when destroyed on it.
    ~TCommEventThread();
    TCommEventThread(const TCommEventThread &) = delete;
    TCommEventThread &operator=(const TCommEventThread &) = delete;

    // Starts watching. Throws std::system_error when no thread can be made.
    void Start();

    // Ends the watching; callable from any thread, the event thread included.
    // A delivery still queued at the dispatcher is cancelled: when it runs
    // later it does nothing. A delivery running on another thread is waited
    // for (it is already executing), a queued one never is, so this returns
    // even while the main thread is busy. Joins the thread unless called on
    // it (a handler on the event thread); after it returns no delivery starts
    // and the thread no longer touches fd.
    void Terminate();

    // Whether the caller runs on the event thread.
    bool Is_Current_Thread() const;

  private:
    struct State;
    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};
