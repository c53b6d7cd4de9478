/*
 * Emulates the serial boot loader behind a raw terminal. A serving thread collects characters into
 * frames ended by a carriage return, Handle_Frame parses and checks each one, Execute applies it
 * to Device_Memory, and Send or Send_Ack write the reply back, paced to the configured baud rate.
 * Counters, the frame log, memory, the fault lists and the error text are shared between that
 * thread and the public accessors under mutex_, and frame_seen_ wakes Wait_For_Frames after each
 * frame. A self-pipe in wake_ lets Stop interrupt every poll and sleep on the thread. Start_Pty or
 * Start_Device must come first, and Stop, also run by the destructor, joins the thread and closes
 * every descriptor.
 */
#include "BootSimulator.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace bootsim
{

namespace
{

// Characters past this count set the overlong flag instead of growing the line, so a stream
// without carriage returns cannot grow memory without bound, and such a frame is later reported as
// Bad_Length.
constexpr std::size_t Max_Line = 1024; // longer runs are kept only up to this
constexpr std::size_t Pace_Chunk = 16; // characters written at once when pacing
constexpr char Hex_Upper[] = "0123456789ABCDEF";

// Appends the text of the current errno, so it must run before anything else can change errno;
// callers that close descriptors first save and restore errno around the close.
[[noreturn]] void Throw_Errno(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Puts the terminal into raw 8N1 at 115200 baud with reads that never wait, throwing with the path
// on failure.
void Set_Raw(int fd, const std::string &path)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        Throw_Errno("tcgetattr " + path);
    ::cfmakeraw(&t);
    // CLOCAL ignores modem control lines and CREAD enables the receiver; clearing CSTOPB, PARENB
    // and CRTSCTS gives one stop bit, no parity and no hardware flow control.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With VMIN and VTIME both zero, a read returns at once with whatever is buffered, possibly
    // nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        Throw_Errno("tcsetattr " + path);
}

// Converts the time left to a poll timeout in milliseconds, rounding up so poll does not return
// just before the deadline.
int Poll_Timeout(std::chrono::steady_clock::duration left)
{
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Example: 150.2 ms left gives 151, 3 s gives the cap of 1000, and a deadline already passed
    // gives 0, so poll only checks and returns.
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1000));
}

// Builds the read reply: two upper-case hex digits per byte, then the exclusive-or of all bytes as
// two more digits, which makes 258 characters for 128 bytes. Example: bytes 12 34 give "1234"
// followed by checksum 0x26, so "123426".
std::string Read_Reply_Text(const std::vector<uint8_t> &data)
{
    std::string s;
    uint8_t sum = 0;
    for (uint8_t b : data) {
        s.push_back(Hex_Upper[b >> 4]);
        s.push_back(Hex_Upper[b & 0xF]);
        sum ^= b;
    }
    s.push_back(Hex_Upper[sum >> 4]);
    s.push_back(Hex_Upper[sum & 0xF]);
    return s;
}

} // namespace

// Joins every counter as name=value, separated by single spaces, in the fixed order of the calls
// below.
std::string Format_Counters(const Sim_Counters &c)
{
    std::string s;
    auto add = [&](const char *name, uint64_t v) {
        if (!s.empty())
            s += ' ';
        s += name;
        s += '=';
        s += std::to_string(v);
    };
    add("frames", c.frames);
    add("reads", c.reads);
    add("writes", c.writes);
    add("erases", c.erases);
    add("malformed", c.malformed);
    add("bad_length", c.bad_length);
    add("bad_character", c.bad_character);
    add("bad_field", c.bad_field);
    add("bad_checksum", c.bad_checksum);
    add("bad_address", c.bad_address);
    add("refused_writes", c.refused_writes);
    add("unterminated", c.unterminated);
    add("replies_dropped", c.replies_dropped);
    add("faults_injected", c.faults_injected);
    return s;
}

// memory_ is initialised from options_.protection, which works because options_ is declared before
// memory_ and has already been moved in.
Boot_Simulator::Boot_Simulator(Sim_Options options)
    : options_(std::move(options)), memory_(options_.protection)
{
}

Boot_Simulator::~Boot_Simulator()
{
    Stop();
}

// Refuses a second start while a descriptor is open or the thread still exists. The master side
// becomes port_fd_ and is switched to non-blocking, while the slave side stays open in hold_fd_.
std::string Boot_Simulator::Start_Pty()
{
    if (port_fd_ >= 0 || thread_.joinable())
        throw std::runtime_error("boot simulator already started on " + port_path_);
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        Throw_Errno("posix_openpt");
    char name[256];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        // errno is saved before close, which may overwrite it, so the exception reports the call
        // that actually failed.
        int err = errno;
        ::close(master);
        errno = err;
        Throw_Errno("pseudo-terminal set-up");
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        int err = errno;
        ::close(master);
        errno = err;
        Throw_Errno(std::string("open ") + name);
    }
    try {
        // The raw settings go on the slave, the end the updater opens; if that fails, both
        // descriptors are closed before rethrowing so neither leaks.
        Set_Raw(slave, name);
    } catch (...) {
        ::close(slave);
        ::close(master);
        throw;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    port_fd_ = master;
    // While this descriptor stays open, the updater can close and reopen the far end without the
    // master reporting a hang-up in between.
    hold_fd_ = slave;
    port_path_ = name;
    Start_Thread();
    return port_path_;
}

void Boot_Simulator::Start_Device(const std::string &path)
{
    if (port_fd_ >= 0 || thread_.joinable())
        throw std::runtime_error("boot simulator already started on " + port_path_);
    // O_NONBLOCK lets the open return without waiting for carrier and keeps reads and writes on
    // the device from blocking the serving thread.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Throw_Errno("open " + path);
    if (!::isatty(fd)) {
        ::close(fd);
        throw std::runtime_error(path + " is not a terminal device");
    }
    try {
        Set_Raw(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    port_fd_ = fd;
    port_path_ = path;
    Start_Thread();
}

// The wake pipe must exist before the thread starts, since Serve and every wait poll its read end.
// If it cannot be made, Stop closes the port already opened, so the object can be started again.
void Boot_Simulator::Start_Thread()
{
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        int err = errno;
        Stop();
        errno = err;
        Throw_Errno("pipe2");
    }
    running_ = true;
    // running_ is set before the thread is created, so Running() is true as soon as a Start call
    // returns.
    thread_ = std::thread(&Boot_Simulator::Serve, this);
}

void Boot_Simulator::Stop()
{
    if (thread_.joinable()) {
        // The byte is never read back, so the read end stays readable and every later poll or
        // sleep on the thread returns at once until the thread exits. A write interrupted by a
        // signal is retried.
        char c = 1;
        while (::write(wake_[1], &c, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    running_ = false;
    // Each descriptor is closed once and then set to -1, so repeated calls, and the destructor
    // after an explicit Stop, close nothing twice.
    for (int *fd : {&port_fd_, &hold_fd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // Clearing error_ after the join means Error() is empty after Stop even when the thread had
    // ended on its own.
    std::lock_guard lk(mutex_);
    error_.clear();
}

std::string Boot_Simulator::Port_Path() const
{
    return port_path_;
}

std::string Boot_Simulator::Error() const
{
    std::lock_guard lk(mutex_);
    return error_;
}

Sim_Counters Boot_Simulator::Counters() const
{
    std::lock_guard lk(mutex_);
    return counters_;
}

std::vector<Frame_Record> Boot_Simulator::Frames() const
{
    std::lock_guard lk(mutex_);
    return log_;
}

void Boot_Simulator::Reset_Counters()
{
    std::lock_guard lk(mutex_);
    counters_ = {};
    log_.clear();
}

bool Boot_Simulator::Wait_For_Frames(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lk(mutex_);
    // The predicate form rechecks the count after every wake-up, so spurious wake-ups are ignored;
    // false means the timeout passed with fewer frames, counted since the last Reset_Counters.
    return frame_seen_.wait_for(lk, timeout, [&] { return counters_.frames >= count; });
}

// Takes the mutex because Handle_Frame reads both lists under it on the serving thread; the new
// lists take effect from the next frame.
void Boot_Simulator::Set_Faults(std::vector<Fault> faults, std::vector<Data_Change> changes)
{
    std::lock_guard lk(mutex_);
    options_.faults = std::move(faults);
    options_.changes = std::move(changes);
}

std::vector<uint8_t> Boot_Simulator::Read_Memory(uint8_t mem_type, uint32_t address, uint32_t length) const
{
    std::lock_guard lk(mutex_);
    return memory_.Read(mem_type, address, length);
}

void Boot_Simulator::Write_Memory(uint8_t mem_type, uint32_t address, const std::vector<uint8_t> &bytes)
{
    std::lock_guard lk(mutex_);
    memory_.Write(mem_type, address, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t Boot_Simulator::Protection() const
{
    std::lock_guard lk(mutex_);
    return memory_.Protection();
}

void Boot_Simulator::Set_Protection(uint32_t word)
{
    std::lock_guard lk(mutex_);
    memory_.Set_Protection(word);
}

void Boot_Simulator::Load_Memory(uint8_t mem_type, const std::string &path)
{
    std::lock_guard lk(mutex_);
    memory_.Load(mem_type, path);
}

void Boot_Simulator::Save_Memory(uint8_t mem_type, const std::string &path) const
{
    std::lock_guard lk(mutex_);
    memory_.Save(mem_type, path);
}

Boot_Simulator::Clock::duration Boot_Simulator::Char_Time(std::size_t chars) const
{
    if (options_.baud == 0)
        return Clock::duration::zero();
    // 10 bits per character: start, 8 data, stop.
    auto ns = static_cast<long long>(chars) * 10 * 1000000000LL / options_.baud;
    // Example: at 115200 baud a 14-character read frame plus its carriage return is 15 characters,
    // or 150 bits, about 1.30 ms. At baud 0 every wait computed from this is zero.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

// Loops until Stop, a poll or read error, end of input, or a Hang_Up fault. line holds the current
// frame up to Max_Line characters, overlong records that more were dropped, and first_char and
// last_char time the frame for pacing and for the Frame_Gap timeout.
void Boot_Simulator::Serve()
{
    std::string line;
    bool overlong = false;
    Clock::time_point first_char{}, last_char{};
    char buf[4096];
    for (;;) {
        // Poll waits without limit while no frame is in progress; once characters are pending, it
        // wakes no later than Frame_Gap after the last one so an unterminated frame can be
        // discarded.
        int timeout = -1;
        if (!line.empty() || overlong)
            timeout = Poll_Timeout(last_char + Frame_Gap - Clock::now());
        pollfd fds[2] = {{port_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int rc = ::poll(fds, 2, timeout);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            std::lock_guard lk(mutex_);
            error_ = std::string("poll: ") + std::strerror(errno);
            break;
        }
        if (fds[1].revents != 0)
            break;
        // A partial frame followed by Frame_Gap of silence is dropped and counted as unterminated
        // before any new input is read, so the new characters start a fresh frame.
        if ((!line.empty() || overlong) && Clock::now() - last_char >= Frame_Gap) {
            std::lock_guard lk(mutex_);
            ++counters_.unterminated;
            line.clear();
            overlong = false;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(port_fd_, buf, sizeof buf);
            // EAGAIN can occur even after poll reported POLLIN on a non-blocking descriptor; the
            // loop simply polls again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // Zero bytes means end of input and ends serving with an error. EIO, which a
            // pseudo-terminal master can return when no slave side is open, is passed on to the
            // hang-up handling below instead.
            if (n <= 0 && !(n < 0 && errno == EIO)) {
                std::lock_guard lk(mutex_);
                error_ = n < 0 ? std::string("read: ") + std::strerror(errno) : "end of input";
                break;
            }
            if (n > 0) {
                last_char = Clock::now();
                for (ssize_t i = 0; i < n; ++i) {
                    // All characters of one read share a single time stamp, so a frame is timed
                    // from the read that brought its first character.
                    if (line.empty() && !overlong)
                        first_char = last_char;
                    if (buf[i] == '\r') {
                        // Handle_Frame also sends the reply on this thread, so no further input is
                        // read until that reply has gone out or been dropped.
                        if (!Handle_Frame(line, overlong, first_char)) {
                            // Unplugged: the far end sees the line hang up.
                            ::close(port_fd_);
                            port_fd_ = -1;
                            running_ = false;
                            return;
                        }
                        line.clear();
                        overlong = false;
                    } else if (line.size() < Max_Line) {
                        line.push_back(buf[i]);
                    } else {
                        // Characters past Max_Line are discarded, but the frame still ends at the
                        // next carriage return, where overlong turns it into Bad_Length.
                        overlong = true;
                    }
                }
                continue;
            }
        }
        // Reached when the read returned EIO, or when the descriptor reports a hang-up or error
        // without data. Sleep_Until returns false on Stop, which ends the loop.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLIN)) {
            // The line hung up (a device whose other side is gone): look again
            // later rather than spinning on the same event.
            if (!Sleep_Until(Clock::now() + std::chrono::milliseconds(50)))
                break;
        }
    }
    // Reached on Stop or on an error; Stop still has to join the thread and close the descriptors.
    running_ = false;
}

// Runs under mutex_ and only for frames without a fault, so for reads and writes the block is
// already known to be aligned and inside memory. ack is set only for writes and erases, which are
// answered with options_.ack.
std::string Boot_Simulator::Execute(const Device_Request &r, bool &ack)
{
    ack = false;
    switch (r.command) {
    case 0x03: {
        ++counters_.reads;
        // The Data_Change masks alter only the reply and never the stored bytes, so every read of
        // the block shows the change while Read_Memory does not. Example: a change at 0x1005 with
        // mask 0x01 flips bit 0 of byte 5 when the block at 0x1000 is read.
        std::vector<uint8_t> data = memory_.Read(r.mem_type, r.address, 128);
        for (const Data_Change &c : options_.changes)
            if (c.mem_type == r.mem_type && c.address >= r.address && c.address < r.address + 128)
                data[c.address - r.address] ^= c.mask;
        return Read_Reply_Text(data);
    }
    case 0x02:
        // A write that Writable rejects is answered with the refusal reply and leaves memory
        // unchanged.
        if (!memory_.Writable(r.mem_type, r.address, 128)) {
            ++counters_.refused_writes;
            return std::string(Nak_Reply);
        }
        ++counters_.writes;
        memory_.Write(r.mem_type, r.address, r.data.data(), 128);
        ack = true;
        return options_.ack;
    default: // 0x04, the only other command the parser lets through
        ++counters_.erases;
        memory_.Erase_External();
        ack = true;
        return options_.ack;
    }
}

// Under mutex_, numbers and parses the frame, checks the block address, carries it out, collects
// matching faults and logs it. Outside the lock, it applies those faults to the reply, calls the
// log callback and sends the reply once the frame would have finished arriving at the set baud
// rate. Returns false only for a Hang_Up fault, which takes effect before the frame is parsed.
bool Boot_Simulator::Handle_Frame(const std::string &text, bool overlong, Clock::time_point first_char)
{
    Frame_Record rec;
    std::string reply;
    std::vector<Fault> faults;
    Clock::duration extra_wait = Clock::duration::zero();
    bool ack = false;
    {
        std::lock_guard lk(mutex_);
        rec.number = ++counters_.frames;
        rec.text = text;
        // A Hang_Up fault matching this frame number ends serving: the frame is counted but
        // neither parsed, logged nor answered, and waiters are woken so they can see the error.
        for (const Fault &f : options_.faults) {
            if (f.kind == Fault_Kind::Hang_Up && f.Applies(rec.number)) {
                ++counters_.faults_injected;
                error_ = "line closed at frame " + std::to_string(rec.number);
                frame_seen_.notify_all();
                return false;
            }
        }
        Device_Request r = Parse_Device_Frame(text);
        // Characters dropped past Max_Line override whatever the parser found in the kept text.
        if (overlong)
            r.fault = Frame_Fault::Bad_Length;
        // Only reads and writes address a 128-byte block, since the parser already restricts the
        // erase to address 0 of external memory. Example: address 0x000040 is off a boundary and
        // becomes Bad_Address even though it lies inside memory.
        bool block = r.command == 0x02 || r.command == 0x03;
        if (r.fault == Frame_Fault::None && block &&
            (r.address % 128 != 0 || !memory_.Contains(r.mem_type, r.address, 128)))
            r.fault = Frame_Fault::Bad_Address;
        rec.fault = r.fault;
        rec.mem_type = r.mem_type;
        rec.address = r.address;
        rec.command = r.command;
        if (r.fault != Frame_Fault::None) {
            ++counters_.malformed;
            // Indexed by the enum value, so its order must match Frame_Fault. Slot 0 belongs to
            // None and is never used here, because this branch needs a fault.
            uint64_t *kind[] = {nullptr,
                                &counters_.bad_length,
                                &counters_.bad_character,
                                &counters_.bad_field,
                                &counters_.bad_checksum,
                                &counters_.bad_address};
            ++*kind[static_cast<int>(r.fault)];
            reply = Nak_Reply;
        } else {
            reply = Execute(r, ack);
            // erase_ms delays the erase acknowledgement on top of line pacing and any Late fault.
            if (r.command == 0x04)
                extra_wait = std::chrono::milliseconds(options_.erase_ms);
        }
        // The matching faults are copied while the lock is held so they can be applied after it is
        // released, and each one adds one to faults_injected. A matching Hang_Up would already
        // have returned above.
        for (const Fault &f : options_.faults)
            if (f.Applies(rec.number))
                faults.push_back(f);
        counters_.faults_injected += faults.size();
        // When the log is full, the oldest tenth, 5000 records, is removed in one step, so the
        // erase happens only once every 5000 frames.
        if (log_.size() >= Max_Frame_Log)
            log_.erase(log_.begin(), log_.begin() + Max_Frame_Log / 10);
        log_.push_back(rec);
    }
    frame_seen_.notify_all();

    // A read reply is 256 data digits plus 2 checksum digits, 258 characters, while the refusal
    // and the default acknowledgement are 9; the length alone tells them apart.
    bool is_read_reply = reply.size() == 258;
    bool drop = false;
    for (const Fault &f : faults) {
        switch (f.kind) {
        case Fault_Kind::Drop:
            drop = true;
            break;
        case Fault_Kind::Corrupt:
            // Corrupt sets the last checksum digit of a read reply to '0', or to '1' if it already
            // was '0', so it always differs. In any other reply it replaces the first letter O
            // with the digit zero, turning "O.K." into "0.K.".
            if (is_read_reply)
                reply[257] = reply[257] == '0' ? '1' : '0';
            else if (auto at = reply.find('O'); at != std::string::npos)
                reply[at] = '0';
            break;
        case Fault_Kind::Late:
            extra_wait += std::chrono::milliseconds(f.delay_ms);
            break;
        case Fault_Kind::Lower_Case:
            for (char &c : reply)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            break;
        case Fault_Kind::Line_Breaks:
            // Inserts a carriage return and line feed at 192, 128 and 64, working backwards so
            // each offset still refers to the unmodified text. The read reply then arrives as
            // three 64-digit lines and a last line of 64 digits plus the checksum.
            if (is_read_reply)
                for (std::size_t at = 192; at > 0; at -= 64)
                    reply.insert(at, "\r\n");
            break;
        case Fault_Kind::Extra:
            reply += f.extra;
            break;
        case Fault_Kind::Hang_Up:
            break; // taken before the frame was carried out
        }
    }
    if (options_.log) {
        char head[96];
        std::snprintf(head, sizeof head, "#%llu mem %u addr %06X cmd %02X: %s%s",
                      static_cast<unsigned long long>(rec.number), rec.mem_type, rec.address, rec.command,
                      Frame_Fault_Name(rec.fault), drop ? ", reply dropped" : "");
        options_.log(head);
    }
    // A dropped reply is never sent, but the frame was already carried out, so a dropped write
    // acknowledgement still leaves memory changed.
    if (drop) {
        std::lock_guard lk(mutex_);
        ++counters_.replies_dropped;
        return true;
    }
    // The frame took its time on the line before the device could answer.
    if (Sleep_Until(first_char + Char_Time(text.size() + 1) + extra_wait)) {
        if (ack)
            Send_Ack(reply);
        else
            Send(reply);
    }
    return true;
}

// Sleeps in ppoll on the wake pipe rather than with a plain sleep, so Stop cuts the wait short. A
// signal interruption just recomputes the time left and waits again.
bool Boot_Simulator::Sleep_Until(Clock::time_point time)
{
    for (;;) {
        auto left = time - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        // To the microsecond: a pacing that oversleeps by a millisecond per
        // reply would be counted against the updater.
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::min<Clock::duration>(left, std::chrono::seconds(1)))
                      .count();
        // ppoll takes a timespec with nanosecond resolution, unlike poll's milliseconds, and each
        // round is capped at one second.
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd wake{wake_[0], POLLIN, 0};
        int rc = ::ppoll(&wake, 1, &ts, nullptr);
        if (rc > 0)
            return false;
    }
}

bool Boot_Simulator::Send(std::string_view reply)
{
    auto start = Clock::now();
    std::size_t sent = 0;
    auto stall_end = start + Write_Stall;
    while (sent < reply.size()) {
        std::size_t chunk = reply.size() - sent;
        if (options_.baud != 0) {
            chunk = std::min(chunk, Pace_Chunk);
            if (!Sleep_Until(start + Char_Time(sent + chunk)))
                return false;
        }
        ssize_t n = ::write(port_fd_, reply.data() + sent, chunk);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            // The stall window restarts after each accepted write, so the reply is abandoned only
            // after Write_Stall passes with no progress at all.
            stall_end = Clock::now() + Write_Stall;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return true; // the line is gone; the serving loop notices it
        if (Clock::now() >= stall_end)
            return true; // nobody takes our output: give the reply up
        pollfd fds[2] = {{port_fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        // Waits at most 50 ms for room to write or for Stop, after which the write is retried.
        if (::poll(fds, 2, 50) > 0 && fds[1].revents != 0)
            return false;
    }
    return true;
}

// Sends the reply in the pieces given by ack_cuts, with ack_gap_ms of silence after each piece
// except the last. Example: the default "\r\n>O.K.\r\n" with cuts 3 and 7 goes out as "\r\n>",
// "O.K." and "\r\n".
bool Boot_Simulator::Send_Ack(std::string_view reply)
{
    std::size_t from = 0;
    for (std::size_t cut : options_.ack_cuts) {
        // Cuts that do not advance past the previous one, or that fall at or beyond the end, are
        // skipped, so an unsorted or oversized list cannot produce empty or overlapping pieces.
        if (cut <= from || cut >= reply.size())
            continue;
        // Send returns true even when it gave a piece up, so only Stop ends the sequence early.
        if (!Send(reply.substr(from, cut - from)) ||
            !Sleep_Until(Clock::now() + std::chrono::milliseconds(options_.ack_gap_ms)))
            return false;
        from = cut;
    }
    return Send(reply.substr(from));
}

} // namespace bootsim
