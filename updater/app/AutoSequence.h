#pragma once
// The automatic sequence of the updater (Auto_Update) as a step machine: Init,
// the protection check, the firmware phase and the project phase, each write
// optionally read back and compared. It never sleeps: Step() runs up to the
// next pause or wait and says when it wants to run again, so the window keeps
// its event loop (and a test its own clock).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LinkControl.h"
#include "ProtectionCheck.h"
#include "TimeLeft.h"
#include "UpdateCommandLine.h"
#include "UpdateStatus.h"

// Who follows the sequence: the window, and beside it the status trace.
// Called on the sequence's thread from inside Step(); each call does nothing
// unless overridden.
class Sequence_Listener
{
  public:
    virtual ~Sequence_Listener() = default;
    // All three status rows at once.
    virtual void Show_Status(Update_Status /*init*/, Update_Status /*firmware*/, Update_Status /*project*/) {}
    // Verdict of the protection check.
    virtual void Show_Protection(bool /*pass*/) {}
    virtual void Set_Progress(int /*percent*/) {}
    // How long the transfer under way still takes; nothing while unknown.
    virtual void Set_Time_Left(std::optional<std::chrono::milliseconds> /*left*/) {}
    // A phase asked for has ended ("FIRMWARE" or "PROJECT"), after its last status.
    virtual void Phase_Took(const std::string & /*label*/, std::chrono::milliseconds /*took*/) {}
    // Why something failed, in plain words, as soon as it is known.
    virtual void Report(const std::string & /*text*/) {}
    // The sequence has run to its end (not called after Abort).
    virtual void Sequence_Finished() {}
};

class Auto_Sequence
{
  public:
    using Time = std::chrono::steady_clock::time_point;
    using Delay = std::chrono::milliseconds;

    static constexpr Delay Init_Pause{1200};   // the link opens its port meanwhile
    static constexpr Delay Phase_Pause{500};   // after a write and between the phases
    static constexpr Delay Progress_Tick{100}; // progress and end of a transfer are looked at this often
    static constexpr Delay Default_Stall_Bound{
        30000}; // a transfer without a completed block this long is stopped

    // link: made by whoever builds the sequence (the window, at Init), on
    // params.Param_Port; not owned, outlives the sequence; nullptr when none
    // could be made. listeners are told in their order; not owned. stamp
    // gives the time stamp of read-back names (default: now, local time).
    Auto_Sequence(Update_Params params, Link_Control *link, std::vector<Sequence_Listener *> listeners,
                  std::function<std::string()> stamp = {}, Delay stall_bound = Default_Stall_Bound);
    ~Auto_Sequence();
    Auto_Sequence(const Auto_Sequence &) = delete;
    Auto_Sequence &operator=(const Auto_Sequence &) = delete;

    // Runs the sequence from where it stands up to its next pause or wait.
    // Returns after how long it wants to run again; nullopt once it has ended.
    std::optional<Delay> Step(Time now);

    // Ends the sequence at once (the window closes): a transfer under way is
    // stopped and a read-back file not yet compared is removed.
    void Abort();

    bool Ended() const { return stage_ == Stage::Ended; }
    Update_Status Init_Status() const { return init_; }
    Update_Status Firmware_Status() const { return firmware_; }
    Update_Status Project_Status() const { return project_; }
    // For an unattended run: Exit_All_Ok when Init and every phase asked for
    // ended at "OK", else Exit_Not_All_Ok.
    int Exit_Status() const;

  private:
    enum class Stage {
        Begin,
        Protection_Request,
        Protection_Verdict,
        Phase_Start,
        Phase_Written,
        Phase_Read,
        Phase_Compare,
        Between_Phases,
        Phase_Gate,
        Waiting, // for the transfer; then after_wait_
        Ended,
    };

    bool In_Firmware_Phase() const { return !project_phase_; }
    Update_Status &Phase_Status() { return project_phase_ ? project_ : firmware_; }
    const std::string &Phase_File() const
    {
        return project_phase_ ? params_.Project_File : params_.Firmware_File;
    }
    std::string Phase_Name() const { return project_phase_ ? "Project" : "Firmware"; }
    std::string Protection_Failure() const;
    std::string Port_Failure() const;
    std::string Refusal_Text(const std::string &what, int result) const;
    // Compares the read-back with its source and says where they differ.
    void Compare_Read_Back_File();
    void Show();
    void Set_Phase_Status(Update_Status status);
    std::optional<Delay> Pause(Stage next, Delay delay);
    // Wait for the transfer, then continue at next. True when the first look
    // is due a tick later; false when nothing is watched and the wait is over.
    bool Wait_Then(Stage next);
    void Watch_On(Time now);
    // One look at the transfer (the progress timer's tick); false when the wait is over.
    bool Watch_Tick(Time now);
    void Phase_End(Time now);
    void Finish();
    std::string Stamp() const;
    template <typename Call> void Tell(Call call)
    {
        for (Sequence_Listener *listener : listeners_)
            call(*listener);
    }
    void Report(const std::string &text);
    void Set_Progress(int percent);

    Update_Params params_;
    std::vector<Sequence_Listener *> listeners_;
    std::function<std::string()> stamp_;
    Delay stall_bound_;

    Stage stage_ = Stage::Begin;
    Stage after_wait_ = Stage::Ended;
    Link_Control *link_;
    Protection_Check protection_;
    Update_Status init_ = Update_Status::Waiting;
    Update_Status firmware_ = Update_Status::Waiting;
    Update_Status project_ = Update_Status::Waiting;
    bool project_phase_ = false;
    bool write_started_ = false;
    bool write_completed_ = false; // every block of the write was confirmed
    bool read_started_ = false;
    uint32_t written_length_ = 0; // reported by the write request; 0 when refused
    std::string read_back_;       // read-back file until it is compared

    // The progress watch (the window's progress timer in the sequence's terms).
    bool watch_ = false;
    Time_Left time_left_;
    std::optional<Time> phase_began_; // the phase under way, from its start
    Time last_progress_{};
    int32_t last_blocks_ = 0;
    uint32_t last_address_ = 0;
};
