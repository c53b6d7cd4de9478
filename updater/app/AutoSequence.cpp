/*
 * Runs the updater's automatic sequence in steps. Step loops through the stages until it reaches a
 * pause or a transfer wait, then returns the delay after which the caller should call it again, or
 * nullopt once the sequence has ended. The stages check protection, then run the firmware and the
 * project phase. Each phase starts a write, watches it through the progress watch, and can read
 * the area back to a stamped file to compare it with the source. Status rows, progress, time-left
 * estimates and failure texts go to the listeners in their order, and Abort (also run by the
 * destructor) ends the sequence early.
 */
#include "AutoSequence.h"

#include "DataFile.h"
#include "MemoryMap.h"
#include "ReadBackName.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{

// An empty path counts as missing. The error_code overload keeps is_regular_file from throwing, so
// a path that cannot be examined also counts as missing.
bool File_Exists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

Auto_Sequence::Auto_Sequence(Update_Params params, Link_Control *link,
                             std::vector<Sequence_Listener *> listeners, std::function<std::string()> stamp,
                             Delay stall_bound)
    : params_(std::move(params)), listeners_(std::move(listeners)), stamp_(std::move(stamp)),
      stall_bound_(stall_bound), link_(link)
{
}

// Destroying a sequence still under way stops its transfer and removes an uncompared read-back
// file; once the sequence has ended, Abort does nothing.
Auto_Sequence::~Auto_Sequence()
{
    Abort();
}

// A stamp function passed to the constructor replaces the local-time stamp, so a caller can get
// fixed read-back names.
std::string Auto_Sequence::Stamp() const
{
    if (stamp_)
        return stamp_();
    return Read_Back_Stamp(Local_Stamp_Time(std::chrono::system_clock::now()));
}

void Auto_Sequence::Show()
{
    Tell([&](Sequence_Listener &l) { l.Show_Status(init_, firmware_, project_); });
}

void Auto_Sequence::Report(const std::string &text)
{
    Tell([&](Sequence_Listener &l) { l.Report(text); });
}

void Auto_Sequence::Set_Progress(int percent)
{
    Tell([&](Sequence_Listener &l) { l.Set_Progress(percent); });
}

// Phase_Status() refers to firmware_ or project_ by project_phase_, so one call serves both
// phases; all three rows are shown again.
void Auto_Sequence::Set_Phase_Status(Update_Status status)
{
    Phase_Status() = status;
    Show();
}

// Only the next stage is set here; the caller waits the delay and the next Step resumes at that
// stage.
std::optional<Auto_Sequence::Delay> Auto_Sequence::Pause(Stage next, Delay delay)
{
    stage_ = next;
    return delay;
}

bool Auto_Sequence::Wait_Then(Stage next)
{
    // The Waiting stage looks at watch_ on each pass and moves to after_wait_ as soon as the watch
    // is off.
    stage_ = Stage::Waiting;
    after_wait_ = next;
    // Without a watch the wait ends at once; with one, the first look comes a tick later.
    return watch_;
}

// The block count and address are taken at the start so that Watch_Tick counts only later movement
// as progress; the time left is cleared until the estimator gives one.
void Auto_Sequence::Watch_On(Time now)
{
    watch_ = true;
    last_progress_ = now;
    time_left_.Start(now);
    Tell([](Sequence_Listener &l) { l.Set_Time_Left(std::nullopt); });
    if (link_) {
        Link_View v = link_->View();
        last_blocks_ = v.Block_Count;
        last_address_ = v.Current_Address;
    }
}

// One look per Progress_Tick. An idle link ends the wait with 0 ms left; a changed block count or
// address renews last_progress_; no change for stall_bound_ stops the transfer. Without a link,
// the watch ends at once.
bool Auto_Sequence::Watch_Tick(Time now)
{
    if (!link_) {
        watch_ = false;
        return false;
    }
    Link_View v = link_->View();
    Set_Progress(Transfer_Progress(v));
    // An idle link has ended its request, so nothing is left to transfer.
    const bool idle = v.Link_State == LS_IDLE;
    std::optional<std::chrono::milliseconds> left =
        idle ? std::optional<std::chrono::milliseconds>(0) : time_left_.Left(v, now);
    Tell([&](Sequence_Listener &l) { l.Set_Time_Left(left); });
    if (idle) {
        watch_ = false;
        return false;
    }
    if (v.Block_Count != last_blocks_ || v.Current_Address != last_address_) {
        last_blocks_ = v.Block_Count;
        last_address_ = v.Current_Address;
        last_progress_ = now;
        return true;
    }
    // With the default bound of 30000 ms and the last progress at 10 s, a look at 39.9 s keeps
    // waiting and a look at 40 s stops the transfer.
    if (now - last_progress_ < stall_bound_)
        return true;
    // No block completed within the bound: the device stopped answering.
    // The request ends as stalled; the stage after the wait reports it.
    link_->Stop_Transfer(Request_End::Stalled);
    watch_ = false;
    return false;
}

// The first matching case gives the text: no link, then a port not open, then a reply still
// running, no answer, another early end, and last a completed read whose word did not match.
std::string Auto_Sequence::Protection_Failure() const
{
    const std::string &port = params_.Param_Port;
    if (!link_)
        return "No link to serial port " + port + " could be made.";
    Link_View v = link_->View();
    Link_Result r = link_->Result();
    if (v.Port_Open != 1)
        return Port_Failure();
    if (r.end == Request_End::Running)
        return "The device on serial port " + port + " did not complete its protection reply in time.";
    if (r.end == Request_End::No_Answer)
        return "The device on serial port " + port +
               " did not answer the protection read. Check that it is connected, powered and in its boot "
               "loader.";
    if (!r.Completed())
        return "The protection read on serial port " + port + " failed: " + End_Cause(r) + ".";
    char word[16];
    // The word is printed as eight hex digits, e.g. 43981 as 0x0000ABCD.
    std::snprintf(word, sizeof word, "0x%08X", static_cast<unsigned>(v.Protection_Value));
    return "The device on serial port " + port + " has the protection word " + word +
           ", not that of this converter; nothing was written.";
}

std::string Auto_Sequence::Port_Failure() const
{
    // The reason the port could not be opened, not the error of a later write to it.
    Link_Result r = link_->Result();
    // Reached only with a link: Protection_Failure checks for one first, and a passing verdict
    // needs one.
    std::string why = r.end == Request_End::Port_Not_Open ? r.cause.Words() : link_->Last_Error();
    return "Serial port " + params_.Param_Port + " could not be opened: " + why +
           ". Check the port name and that no other program uses the port.";
}

std::string Auto_Sequence::Refusal_Text(const std::string &what, int result) const
{
    // Busy comes first, then the link's last error, then the absence of a link.
    std::string why = result == Request_Busy ? "the link was busy with another request"
                      : link_                ? link_->Last_Error()
                                             : "no link to the port";
    return what + " on serial port " + params_.Param_Port + " could not start: " + why + ".";
}

// Equal files set the phase to OK and report nothing. Otherwise the status becomes
// Error_After_Read and the text names the problem or the offset, e.g. offset 4096 prints as "4096
// (0x1000)".
void Auto_Sequence::Compare_Read_Back_File()
{
    Read_Back_Comparison c = Compare_Read_Back(Phase_File(), read_back_); // removes the read-back file
    read_back_.clear();
    Set_Phase_Status(c.equal ? Update_Status::OK : Update_Status::Error_After_Read);
    if (c.equal)
        return;
    std::string text = Phase_Name() + " read-back ";
    if (!c.problem.empty()) {
        text += "could not be compared: " + c.problem + ".";
    } else if (c.offset) {
        char at[160];
        // A negative read-back byte means the read-back file ended before the source did.
        if (c.read_back_byte < 0)
            std::snprintf(at, sizeof at, "ends at offset %llu (0x%llX), before the end of ",
                          static_cast<unsigned long long>(*c.offset),
                          static_cast<unsigned long long>(*c.offset));
        else
            std::snprintf(
                at, sizeof at,
                "differs at offset %llu (0x%llX): the device has 0x%02X where the file has 0x%02X, in ",
                static_cast<unsigned long long>(*c.offset), static_cast<unsigned long long>(*c.offset),
                static_cast<unsigned>(c.read_back_byte), static_cast<unsigned>(c.source_byte));
        text += at + Phase_File() + ".";
    }
    Report(text);
}

// A phase that never started (firmware not asked for) has no phase_began_ and reports no duration.
// After the firmware phase the sequence goes on to Between_Phases; after the project phase it
// finishes.
void Auto_Sequence::Phase_End(Time now)
{
    if (phase_began_) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(now - *phase_began_);
        const std::string label = In_Firmware_Phase() ? "FIRMWARE" : "PROJECT";
        Tell([&](Sequence_Listener &l) { l.Phase_Took(label, took); });
        phase_began_.reset();
    }
    if (In_Firmware_Phase())
        stage_ = Stage::Between_Phases;
    else
        Finish();
}

void Auto_Sequence::Finish()
{
    stage_ = Stage::Ended;
    Tell([](Sequence_Listener &l) { l.Sequence_Finished(); });
}

// Stages that need no time continue in the same call; only pauses, waits and the end return.
std::optional<Auto_Sequence::Delay> Auto_Sequence::Step(Time now)
{
    for (;;) {
        switch (stage_) {
        // Rows not asked for show Not_Used. The 1200 ms pause gives the link time to open its port
        // before the protection read.
        case Stage::Begin:
            firmware_ = params_.Opt_FW ? Update_Status::Waiting : Update_Status::Not_Used;
            project_ = params_.Opt_PW ? Update_Status::Waiting : Update_Status::Not_Used;
            Show();
            return Pause(Stage::Protection_Request, Init_Pause);

        case Stage::Protection_Request:
            if (link_)
                protection_.Start(*link_, now);
            return Pause(Stage::Protection_Verdict, Protection_Check::First_Look);

        // No verdict yet means polling again. Without a link the verdict counts as a failure.
        case Stage::Protection_Verdict: {
            std::optional<bool> verdict =
                link_ ? protection_.Verdict(*link_, now) : std::optional<bool>(false);
            if (!verdict)
                return Protection_Check::Poll;
            Link_View v = link_ ? link_->View() : Link_View{};
            bool pass = *verdict;
            Tell([&](Sequence_Listener &l) { l.Show_Protection(pass); });
            if (!pass) {
                // A failed check marks all three rows Protection and ends the sequence before
                // anything is written.
                init_ = firmware_ = project_ = Update_Status::Protection;
                Show();
                Report(Protection_Failure());
                Finish();
                return std::nullopt;
            }
            // A passing verdict with the port not open still ends the sequence, as
            // Device_Not_Found.
            if (v.Port_Open != 1) {
                init_ = Update_Status::Device_Not_Found;
                Show();
                Report(Port_Failure());
                Finish();
                return std::nullopt;
            }
            init_ = Update_Status::OK;
            Show();
            return Pause(Stage::Phase_Start, Phase_Pause);
        }

        case Stage::Phase_Start: {
            const bool firmware = In_Firmware_Phase();
            // A firmware phase not asked for goes straight to Between_Phases, which still pauses
            // 500 ms before the gate.
            if (firmware && !params_.Opt_FW) {
                stage_ = Stage::Between_Phases;
                continue;
            }
            phase_began_ = now;
            if (!firmware) {
                // The progress watch runs from the start of the project phase;
                // it ends at its first tick when nothing is transferred.
                Set_Progress(0);
                Watch_On(now);
            }
            const std::string &file = firmware ? params_.Firmware_File : params_.Project_File;
            // A missing file ends the phase: after firmware the sequence moves between the phases,
            // after the project it ends.
            if (!File_Exists(file)) {
                Set_Phase_Status(firmware ? Update_Status::File_Firmware_Not_Found
                                          : Update_Status::File_Project_Not_Found);
                Report(Phase_Name() + " file " + file + " not found.");
                Phase_End(now);
                if (stage_ == Stage::Ended)
                    return std::nullopt;
                continue;
            }
            written_length_ = 0;
            write_completed_ = false;
            int area = firmware ? Prog_Firmware.index : Prog_Project.index;
            // Without a link the write is treated as refused. The write request fills
            // written_length_ for the read-back.
            int result = link_ ? link_->Start_Write_Prog(area, file, written_length_) : Request_Busy;
            write_started_ = result == Request_Started;
            if (write_started_) {
                Set_Phase_Status(Update_Status::Write_In_Progress);
                Watch_On(now);
            } else {
                Set_Phase_Status(Update_Status::Error);
                Report(Refusal_Text(Phase_Name() + " write", result));
            }
            // After a refused firmware write no watch runs, so the wait ends in this same call. In
            // the project phase the watch started above ends at its first tick on an idle link.
            if (Wait_Then(Stage::Phase_Written))
                return Progress_Tick;
            continue;
        }

        // A refused write skips the result check; its Error status stays and the read stage
        // follows after the pause.
        case Stage::Phase_Written:
            if (write_started_) {
                // Only a write that confirmed every block counts: the link also
                // ends a request when the line is lost or the port fails.
                Link_Result r = link_->Result();
                write_completed_ = r.Completed();
                if (!write_completed_) {
                    Set_Phase_Status(Update_Status::Error);
                    Report(Request_Failure_Text(Phase_Name() + " write", params_.Param_Port, r));
                }
            }
            return Pause(Stage::Phase_Read, Phase_Pause);

        case Stage::Phase_Read: {
            const bool firmware = In_Firmware_Phase();
            // After a write that ended early no read-back can make the phase
            // good, and a silent device would only keep the user waiting again.
            if (write_started_ && !write_completed_) {
                Phase_End(now);
                if (stage_ == Stage::Ended)
                    return std::nullopt;
                continue;
            }
            // A phase without a read-back ends here; only a fully confirmed write turns the row
            // OK.
            if (!(firmware ? params_.Opt_FR : params_.Opt_PR)) {
                // A refused write keeps "Error".
                if (write_completed_)
                    Set_Phase_Status(Update_Status::OK);
                Phase_End(now);
                if (stage_ == Stage::Ended)
                    return std::nullopt;
                continue;
            }
            Set_Progress(0);
            const std::string &file = firmware ? params_.Firmware_File : params_.Project_File;
            // The read-back name is built from the source file name and the stamp; Abort and the
            // comparison remove that file.
            read_back_ =
                firmware ? Firmware_Read_Back_Name(file, Stamp()) : Project_Read_Back_Name(file, Stamp());
            int area = firmware ? Prog_Firmware.index : Prog_Project.index;
            // The length the write reported: 0 after a refused write, which reads the whole area.
            int result = link_ ? link_->Start_Read_Prog(area, written_length_, read_back_) : Request_Busy;
            read_started_ = result == Request_Started;
            if (read_started_) {
                Set_Phase_Status(Update_Status::Read_In_Progress);
                Watch_On(now);
            } else {
                Set_Phase_Status(Update_Status::Error);
                Report(Refusal_Text(Phase_Name() + " read-back", result));
            }
            if (Wait_Then(Stage::Phase_Compare))
                return Progress_Tick;
            continue;
        }

        case Stage::Phase_Compare: {
            Link_Result r = read_started_ ? link_->Result() : Link_Result{};
            if (read_started_ && !r.Completed()) {
                // A read-back that ended early proves nothing either way.
                std::error_code ec;
                std::filesystem::remove(read_back_, ec);
                read_back_.clear();
                Set_Phase_Status(Update_Status::Error);
                Report(Request_Failure_Text(Phase_Name() + " read-back", params_.Param_Port, r));
            } else {
                Compare_Read_Back_File();
            }
            Phase_End(now);
            if (stage_ == Stage::Ended)
                return std::nullopt;
            continue;
        }

        case Stage::Between_Phases:
            return Pause(Stage::Phase_Gate, Phase_Pause);

        // The project phase runs only when it was asked for and the firmware row is OK or
        // Not_Used; otherwise the sequence finishes here.
        case Stage::Phase_Gate:
            if ((firmware_ != Update_Status::OK && firmware_ != Update_Status::Not_Used) || !params_.Opt_PW) {
                if (params_.Opt_PW)
                    Report("The project was not written, because the firmware phase failed.");
                Finish();
                return std::nullopt;
            }
            project_phase_ = true;
            stage_ = Stage::Phase_Start;
            continue;

        // Each Progress_Tick makes one Watch_Tick; when it ends the wait, the stage saved by
        // Wait_Then runs in the same call.
        case Stage::Waiting:
            if (watch_ && Watch_Tick(now))
                return Progress_Tick;
            stage_ = after_wait_;
            continue;

        case Stage::Ended:
            return std::nullopt;
        }
    }
}

// Phases not asked for are ignored: with Opt_FW false and Opt_PW true, only Init and the project
// row need OK.
int Auto_Sequence::Exit_Status() const
{
    const bool ok = init_ == Update_Status::OK && (!params_.Opt_FW || firmware_ == Update_Status::OK) &&
                    (!params_.Opt_PW || project_ == Update_Status::OK);
    return ok ? Exit_All_Ok : Exit_Not_All_Ok;
}

// Setting Ended first makes a second call, or the destructor after an ended sequence, do nothing.
// Listeners get no Sequence_Finished from an abort.
void Auto_Sequence::Abort()
{
    if (stage_ == Stage::Ended)
        return;
    stage_ = Stage::Ended;
    if (link_ && link_->View().Link_State != LS_IDLE)
        link_->Stop_Transfer(Request_End::Cancelled);
    watch_ = false;
    if (!read_back_.empty()) {
        std::error_code ec;
        std::filesystem::remove(read_back_, ec);
        read_back_.clear();
    }
}
