#include "CommEventThread.h"

#include "CommTermios.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

using Ev = TCommEventType;

struct TCommEventThread::State {
    int fd = -1;
    int wake_fd = -1;
    const std::atomic<uint64_t> *input_taken = nullptr;
    TCommEventTypes events;
    TCommDispatcher dispatcher;
    Deliver deliver;

    std::mutex mutex;
    std::condition_variable changed;
    bool terminated = false;
    bool running = false; // a delivery is executing
    std::thread::id runner;
    uint64_t done_seq = 0; // the last delivery that has run

    ~State()
    {
        if (wake_fd >= 0)
            close(wake_fd);
    }
};

namespace
{

// What the thread last saw on the line.
struct Line_Sample {
    uint64_t taken = 0; // the owner's input takes before in_count was read
    int in_count = 0;
    int out_count = 0;
    unsigned lines = 0;
    term::Error_Counters errors;
    bool has_out = false;
    bool has_lines = false;
    bool has_errors = false;
};

Line_Sample Take_Sample(int fd, const std::atomic<uint64_t> *input_taken)
{
    Line_Sample s;
    // The count of takes first: a take that ends after it shows at the next
    // sample, so bytes queued behind it are never mistaken for old ones.
    if (input_taken)
        s.taken = input_taken->load();
    term::Queued_Input(fd, s.in_count);
    s.has_out = term::Queued_Output(fd, s.out_count) == 0;
    s.has_lines = term::Modem_Lines(fd, s.lines) == 0;
    s.has_errors = term::Line_Errors(fd, s.errors) == 0;
    return s;
}

// The events between two samples, and the line-error bits among them.
TCommEventTypes Compare(const Line_Sample &was, const Line_Sample &now, unsigned &errors)
{
    TCommEventTypes events;
    // Input now waiting is new when the count moved or input was taken since.
    if (now.in_count > 0 && (now.in_count != was.in_count || now.taken != was.taken))
        events.Include(Ev::evRxChar);
    if (now.has_out && was.has_out && was.out_count > 0 && now.out_count == 0)
        events.Include(Ev::evTxEmpty);
    if (now.has_lines && was.has_lines) {
        unsigned changed = now.lines ^ was.lines;
        if (changed & term::Line_Cts)
            events.Include(Ev::evCts);
        if (changed & term::Line_Dsr)
            events.Include(Ev::evDsr);
        if (changed & term::Line_Carrier)
            events.Include(Ev::evRlsd);
        if ((changed & now.lines) & term::Line_Ring)
            events.Include(Ev::evRing);
    }
    if (now.has_errors && was.has_errors) {
        const term::Error_Counters &a = was.errors, &b = now.errors;
        if (b.brk != a.brk) {
            events.Include(Ev::evBreak);
            errors |= Comm_Line_Error::Break;
        }
        if (b.frame != a.frame)
            errors |= Comm_Line_Error::Frame;
        if (b.parity != a.parity)
            errors |= Comm_Line_Error::Parity;
        if (b.overrun != a.overrun)
            errors |= Comm_Line_Error::Overrun;
        if (b.buf_overrun != a.buf_overrun)
            errors |= Comm_Line_Error::Rx_Over;
        if (errors & ~Comm_Line_Error::Break)
            events.Include(Ev::evError);
    }
    return events;
}

} // namespace

TCommEventThread::TCommEventThread(int fd, TCommEventTypes events, TCommDispatcher dispatcher,
                                   Deliver deliver, const std::atomic<uint64_t> *input_taken)
    : state_(std::make_shared<State>())
{
    state_->fd = fd;
    state_->input_taken = input_taken;
    state_->events = events;
    state_->dispatcher = std::move(dispatcher);
    state_->deliver = std::move(deliver);
    state_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd for the line-event thread");
}

TCommEventThread::~TCommEventThread()
{
    Terminate();
    if (thread_.joinable())
        thread_.detach(); // destroyed on the event thread itself; it ends by itself
}

void TCommEventThread::Start()
{
    // Held while thread_ is assigned: Run takes it first, so the new thread
    // sees thread_ complete.
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->terminated && !thread_.joinable())
        thread_ = std::thread(Run, state_);
}

bool TCommEventThread::Is_Current_Thread() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void TCommEventThread::Terminate()
{
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->terminated = true;
        state_->changed.notify_all();
        // A delivery that is executing elsewhere uses the owner: let it end.
        // One executing on this very thread is our caller and ends after us.
        state_->changed.wait(
            lock, [this] { return !state_->running || state_->runner == std::this_thread::get_id(); });
    }
    uint64_t one = 1;
    if (write(state_->wake_fd, &one, sizeof one) < 0) {
        // The counter cannot overflow here; the flag above also ends the loop.
    }
    if (thread_.joinable() && !Is_Current_Thread())
        thread_.join();
}

void TCommEventThread::Run(std::shared_ptr<State> s)
{
    {
        std::lock_guard<std::mutex> lock(s->mutex); // Start has finished
        if (s->terminated)
            return;
    }
    const TCommEventTypes mask = s->events;
    const TCommEventTypes line_events{Ev::evCts, Ev::evDsr, Ev::evRing, Ev::evRlsd};
    const TCommEventTypes error_events{Ev::evBreak, Ev::evError};
    const bool want_rx = mask.Has(Ev::evRxChar);

    Line_Sample was = Take_Sample(s->fd, s->input_taken);
    was.in_count = 0; // input already waiting counts as received
    const bool sample = (!(mask & line_events).Empty() && was.has_lines) ||
                        (!(mask & error_events).Empty() && was.has_errors) ||
                        (mask.Has(Ev::evTxEmpty) && was.has_out);
    bool hung_up = false;
    uint64_t seq = 0;

    for (;;) {
        // Unread input keeps the descriptor readable, so while some waits
        // (or after a hang-up) the queue is sampled instead of polled.
        const bool watch_input = want_rx && was.in_count == 0 && !hung_up;
        const bool tick = sample || (want_rx && !watch_input);
        pollfd fds[2] = {{s->wake_fd, POLLIN, 0}, {s->fd, static_cast<short>(watch_input ? POLLIN : 0), 0}};
        if (term::Wait(fds, watch_input ? 2 : 1, tick ? Sample_Interval_Ms : -1) < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->terminated)
                return;
        }
        if (watch_input && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
            hung_up = true;

        Line_Sample now = Take_Sample(s->fd, s->input_taken);
        unsigned errors = 0;
        TCommEventTypes events = Compare(was, now, errors) & mask;
        was = now;
        if (events.Empty())
            continue;

        const uint64_t my_seq = ++seq;
        auto job = [s, my_seq, events, errors] {
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                if (s->terminated)
                    return;
                s->running = true;
                s->runner = std::this_thread::get_id();
            }
            struct Finish {
                State &st;
                uint64_t done;
                ~Finish()
                {
                    std::lock_guard<std::mutex> lock(st.mutex);
                    st.running = false;
                    st.done_seq = done;
                    st.changed.notify_all();
                }
            } finish{*s, my_seq};
            s->deliver(events, errors);
        };
        if (s->dispatcher)
            s->dispatcher(std::move(job));
        else
            job();

        std::unique_lock<std::mutex> lock(s->mutex);
        s->changed.wait(lock, [&] { return s->terminated || s->done_seq >= my_seq; });
        if (s->terminated)
            return;
    }
}
