#pragma once
// A stand-in for the device's serial boot loader. It serves a pseudo-terminal
// (or a given terminal device) on a thread of its own, answers command frames,
// write frames and the erase as the device does, checks every frame and
// counts what is wrong, and injects faults on request.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceFrame.h"
#include "DeviceMemory.h"
#include "Fault.h"
#include "MemoryMap.h"

namespace bootsim
{

// What the device sends after a write or an erase; characters 4 to 7 are "O.K.".
inline constexpr std::string_view Ack_Reply = "\r\n>O.K.\r\n";
// What it sends for a frame it rejects (malformed, or a write into protected memory).
inline constexpr std::string_view Nak_Reply = "\r\n>NAK!\r\n";

struct Sim_Options {
    unsigned baud = 0; // pace the line at this rate, 10 bits per character; 0: no pacing
    uint32_t protection = Expected_Protection; // protection word at the start of the protection block
    int erase_ms = 0;                          // time an erase takes before it is acknowledged
    // The acknowledgement of writes and erases, sent in pieces: cut after
    // each of ack_cuts characters (ascending), ack_gap_ms of silence between.
    std::string ack{Ack_Reply};
    std::vector<std::size_t> ack_cuts;
    int ack_gap_ms = 0;
    std::vector<Fault> faults;
    std::vector<Data_Change> changes;
    std::function<void(const std::string &)> log; // one line per frame, called on the simulator's thread
};

struct Sim_Counters {
    uint64_t frames = 0;    // frames ended by a carriage return
    uint64_t reads = 0;     // served read frames
    uint64_t writes = 0;    // served write frames
    uint64_t erases = 0;    // served erase frames
    uint64_t malformed = 0; // frames rejected for any of the five reasons below
    uint64_t bad_length = 0;
    uint64_t bad_character = 0;
    uint64_t bad_field = 0;
    uint64_t bad_checksum = 0;
    uint64_t bad_address = 0;
    uint64_t refused_writes = 0;  // well-formed writes into memory frames may not change
    uint64_t unterminated = 0;    // characters dropped after 200 ms without a carriage return
    uint64_t replies_dropped = 0; // by fault injection
    uint64_t faults_injected = 0; // faults applied to replies
};

// One line: "frames=... reads=... ..." with every counter.
std::string Format_Counters(const Sim_Counters &c);

struct Frame_Record {
    uint64_t number = 0; // from 1
    std::string text;    // as received, without the carriage return (at most 1024 characters)
    Frame_Fault fault = Frame_Fault::None;
    uint8_t mem_type = 0;
    uint32_t address = 0;
    uint8_t command = 0;
};

class Boot_Simulator
{
  public:
    static constexpr std::size_t Max_Frame_Log = 50000;           // older records are dropped beyond this
    static constexpr std::chrono::milliseconds Frame_Gap{200};    // silence that ends an unterminated frame
    static constexpr std::chrono::milliseconds Write_Stall{2000}; // a reply the peer does not take is dropped

    explicit Boot_Simulator(Sim_Options options = {});
    ~Boot_Simulator(); // stops the thread
    Boot_Simulator(const Boot_Simulator &) = delete;
    Boot_Simulator &operator=(const Boot_Simulator &) = delete;

    // Opens a new pseudo-terminal, sets its far end raw 115200 8N1 and starts
    // serving it. Returns the path of the far end (what the updater opens).
    // Throws std::runtime_error with the failing call and errno's text.
    std::string Start_Pty();
    // Serves an existing terminal device, set raw 115200 8N1. Throws std::runtime_error.
    void Start_Device(const std::string &path);
    // Stops serving and joins the thread; a reply under way is abandoned.
    // Also ends a simulator whose line a Hang_Up fault closed.
    // Safe to call more than once; returns within about a second.
    void Stop();
    bool Running() const { return running_; }
    // Path of the terminal the updater opens; empty before Start.
    std::string Port_Path() const;
    // Why the serving thread ended on its own ("line closed at frame N" after
    // a Hang_Up fault); empty while it runs or after Stop.
    std::string Error() const;

    Sim_Counters Counters() const;
    std::vector<Frame_Record> Frames() const;
    // Counters and frame log back to zero; frame numbering restarts at 1.
    void Reset_Counters();
    // Waits until at least count frames were received (since the last reset).
    bool Wait_For_Frames(uint64_t count, std::chrono::milliseconds timeout) const;
    void Set_Faults(std::vector<Fault> faults, std::vector<Data_Change> changes = {});

    // Memory access for tests and the command line, safe while serving.
    std::vector<uint8_t> Read_Memory(uint8_t mem_type, uint32_t address, uint32_t length) const;
    void Write_Memory(uint8_t mem_type, uint32_t address, const std::vector<uint8_t> &bytes);
    uint32_t Protection() const;
    void Set_Protection(uint32_t word);
    void Load_Memory(uint8_t mem_type, const std::string &path);
    void Save_Memory(uint8_t mem_type, const std::string &path) const;

  private:
    using Clock = std::chrono::steady_clock;

    void Start_Thread();
    void Serve();
    // False when the frame hangs the line up.
    bool Handle_Frame(const std::string &text, bool overlong, Clock::time_point first_char);
    // The reply to a well-formed frame; ack tells whether it is the acknowledgement.
    std::string Execute(const Device_Request &r, bool &ack);
    // Waits until time or Stop; false when stopping.
    bool Sleep_Until(Clock::time_point time);
    // Writes the reply, paced when a baud rate is set: each character no
    // earlier than it would have arrived on the line. False when stopping.
    bool Send(std::string_view reply);
    // An acknowledgement in its pieces; false when stopping.
    bool Send_Ack(std::string_view reply);
    Clock::duration Char_Time(std::size_t chars) const;

    Sim_Options options_;
    mutable std::mutex mutex_; // memory, counters, log, faults
    mutable std::condition_variable frame_seen_;
    Device_Memory memory_;
    Sim_Counters counters_;
    std::vector<Frame_Record> log_;
    std::string error_;

    std::string port_path_;
    int port_fd_ = -1;
    int hold_fd_ = -1;       // our own descriptor on a pty's far end, so the line never hangs up
    int wake_[2] = {-1, -1}; // Stop writes here
    std::thread thread_;
    std::atomic<bool> running_{false};
};

} // namespace bootsim
