/*
 * Drives the automatic update as a stage machine that its caller steps. Each Step call runs stages
 * until one needs to wait and returns that delay, or returns nothing once the run has ended. The
 * run opens the link through the host, checks protection, then writes the firmware file and the
 * project file, and can read each one back and compare it. The init, firmware and project statuses
 * are kept here and pushed to the host on each change. A progress watch polls the link during
 * transfers and ends a transfer that stalls, and Abort stops a transfer and removes a pending
 * read-back file.
 */
#include "AutoSequence.h"

#include "DataFile.h"
#include "MemoryMap.h"
#include "ReadBackName.h"

#include <filesystem>
#include <system_error>

namespace
{

// False for an empty path and for anything that is not a regular file, such as a folder. The
// error_code overload keeps a file system error from throwing and counts it as absent.
bool File_Exists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

Auto_Sequence::Auto_Sequence(Update_Params params, Auto_Sequence_Host &host,
                             std::function<std::string()> stamp, Delay stall_bound)
    : params_(std::move(params)), host_(host), stamp_(std::move(stamp)), stall_bound_(stall_bound)
{
}

Auto_Sequence::~Auto_Sequence()
{
    // A sequence destroyed mid-run still stops the link's transfer and deletes its half-written
    // read-back file.
    Abort();
}

std::string Auto_Sequence::Stamp() const
{
    // An injected stamp is used when one is given, so read-back names can be fixed. Otherwise the
    // current wall-clock time is formatted.
    if (stamp_)
        return stamp_();
    return Read_Back_Stamp(Local_Stamp_Time(std::chrono::system_clock::now()));
}

void Auto_Sequence::Show()
{
    host_.Show_Status(init_, firmware_, project_);
}

void Auto_Sequence::Set_Phase_Status(Update_Status status)
{
    // Phase_Status() is an assignable reference to the status of the current phase, firmware or
    // project.
    Phase_Status() = status;
    Show();
}

std::optional<Auto_Sequence::Delay> Auto_Sequence::Pause(Stage next, Delay delay)
{
    // Sets where the next Step resumes and hands the delay back as Step's return value.
    stage_ = next;
    return delay;
}

bool Auto_Sequence::Wait_Then(Stage next)
{
    // Waiting holds the stage to go to once the watch ends.
    stage_ = Stage::Waiting;
    after_wait_ = next;
    // Without a watch the wait ends at once; with one, the first look comes a tick later.
    return watch_;
}

void Auto_Sequence::Watch_On(Time now)
{
    // Starts the stall clock now and records the link's block count and address as the baseline
    // that later ticks compare against.
    watch_ = true;
    last_progress_ = now;
    if (link_) {
        Link_View v = link_->View();
        last_blocks_ = v.Block_Count;
        last_address_ = v.Current_Address;
    }
}

bool Auto_Sequence::Watch_Tick(Time now)
{
    // Without a link there is nothing to watch, so the wait ends at once.
    if (!link_) {
        watch_ = false;
        return false;
    }
    Link_View v = link_->View();
    // Progress is shown on every tick, including the last one that finds the link idle.
    host_.Set_Progress(Transfer_Progress(v));
    // An idle link means the transfer ended on its own. The wait moves on to the stage stored by
    // Wait_Then.
    if (v.Link_State == Link_Control::Idle) {
        watch_ = false;
        return false;
    }
    // Any change of block count or address counts as progress and restarts the stall clock. For
    // example, with a bound of 5 seconds, a block confirmed at 3 seconds moves the deadline to 8
    // seconds.
    if (v.Block_Count != last_blocks_ || v.Current_Address != last_address_) {
        last_blocks_ = v.Block_Count;
        last_address_ = v.Current_Address;
        last_progress_ = now;
        return true;
    }
    if (now - last_progress_ < stall_bound_)
        return true;
    // No block completed within the bound: the device stopped answering or the
    // link stopped. End the transfer and go on as after a refused request.
    link_->Stop_Transfer();
    watch_ = false;
    // A stalled write must not later be marked OK by Phase_Read, which does so only while
    // write_started_ holds.
    if (after_wait_ == Stage::Phase_Written)
        write_started_ = false;
    // Checked first so the host is not told the same Error twice.
    if (Phase_Status() != Update_Status::Error)
        Set_Phase_Status(Update_Status::Error);
    return false;
}

void Auto_Sequence::Phase_End()
{
    // After the firmware phase, control goes to Between_Phases, which leads to the gate for the
    // project phase. After the project phase the run ends.
    if (In_Firmware_Phase())
        stage_ = Stage::Between_Phases;
    else
        Finish();
}

void Auto_Sequence::Finish()
{
    stage_ = Stage::Ended;
    host_.Sequence_Finished();
}

std::optional<Auto_Sequence::Delay> Auto_Sequence::Step(Time now)
{
    // Stages that need no wait go on to the next with continue, so one call may pass through
    // several stages. A stage that needs time returns its delay.
    for (;;) {
        switch (stage_) {
        case Stage::Begin:
            // Unselected phases show Not_Used from the start and keep it.
            firmware_ = params_.Opt_FW ? Update_Status::Waiting : Update_Status::Not_Used;
            project_ = params_.Opt_PW ? Update_Status::Waiting : Update_Status::Not_Used;
            Show();
            // The link may be null. Later stages treat a null link as a failed protection check.
            link_ = host_.Init_Link(params_.Param_Port);
            return Pause(Stage::Protection_Request, Init_Pause);

        case Stage::Protection_Request:
            if (link_)
                protection_.Start(*link_, now);
            return Pause(Stage::Protection_Verdict, Protection_Check::First_Look);

        case Stage::Protection_Verdict: {
            // With no link the verdict is false at once, which ends the run as a protection
            // failure.
            std::optional<bool> verdict =
                link_ ? protection_.Verdict(*link_, now) : std::optional<bool>(false);
            // No verdict yet: poll again after Protection_Check::Poll without changing stage.
            if (!verdict)
                return Protection_Check::Poll;
            Link_View v = link_ ? link_->View() : Link_View{};
            bool pass = *verdict;
            host_.Show_Protection(pass);
            if (!pass) {
                // A failed check marks all three rows as protection failures and ends the run
                // before any transfer.
                init_ = firmware_ = project_ = Update_Status::Protection;
                Show();
                Finish();
                return std::nullopt;
            }
            // The port must have opened (Port_Open of 1). Otherwise only the init row changes, and
            // the phase rows keep Waiting or Not_Used.
            if (v.Port_Open != 1) {
                init_ = Update_Status::Device_Not_Found;
                Show();
                Finish();
                return std::nullopt;
            }
            init_ = Update_Status::OK;
            Show();
            return Pause(Stage::Phase_Start, Phase_Pause);
        }

        case Stage::Phase_Start: {
            const bool firmware = In_Firmware_Phase();
            // An unselected firmware phase goes straight to the gate, where Not_Used lets the
            // project phase run.
            if (firmware && !params_.Opt_FW) {
                stage_ = Stage::Between_Phases;
                continue;
            }
            if (!firmware) {
                // The progress watch runs from the start of the project phase;
                // it ends at its first tick when nothing is transferred.
                host_.Set_Progress(0);
                Watch_On(now);
            }
            const std::string &file = firmware ? params_.Firmware_File : params_.Project_File;
            if (!File_Exists(file)) {
                Set_Phase_Status(firmware ? Update_Status::File_Firmware_Not_Found
                                          : Update_Status::File_Project_Not_Found);
                Phase_End();
                if (stage_ == Stage::Ended)
                    return std::nullopt;
                continue;
            }
            // Start_Write_Prog fills written_length_ through the reference, and the read-back of
            // this phase uses it as its length.
            written_length_ = 0;
            int area = firmware ? Prog_Firmware.index : Prog_Project.index;
            write_started_ =
                link_ && link_->Start_Write_Prog(area, file, written_length_) == Link_Control::Started;
            if (write_started_) {
                Set_Phase_Status(Update_Status::Write_In_Progress);
                Watch_On(now);
            } else {
                Set_Phase_Status(Update_Status::Error);
            }
            // When the write was refused no watch runs, so Wait_Then returns false and the loop
            // goes on through Waiting to Phase_Written without a tick.
            if (Wait_Then(Stage::Phase_Written))
                return Progress_Tick;
            continue;
        }

        case Stage::Phase_Written:
            return Pause(Stage::Phase_Read, Phase_Pause);

        case Stage::Phase_Read: {
            const bool firmware = In_Firmware_Phase();
            if (!(firmware ? params_.Opt_FR : params_.Opt_PR)) {
                // A refused or stopped write keeps "Error".
                if (write_started_)
                    Set_Phase_Status(Update_Status::OK);
                Phase_End();
                if (stage_ == Stage::Ended)
                    return std::nullopt;
                continue;
            }
            // The progress bar restarts at 0 for the read-back.
            host_.Set_Progress(0);
            const std::string &file = firmware ? params_.Firmware_File : params_.Project_File;
            // The name is built from the source file and a fresh stamp. It is kept in read_back_
            // so that Abort can remove the file.
            read_back_ =
                firmware ? Firmware_Read_Back_Name(file, Stamp()) : Project_Read_Back_Name(file, Stamp());
            int area = firmware ? Prog_Firmware.index : Prog_Project.index;
            // The length the write reported: 0 after a refused write, which reads the whole area.
            if (link_ && link_->Start_Read_Prog(area, written_length_, read_back_) == Link_Control::Started) {
                Set_Phase_Status(Update_Status::Read_In_Progress);
                Watch_On(now);
            } else {
                Set_Phase_Status(Update_Status::Error);
            }
            if (Wait_Then(Stage::Phase_Compare))
                return Progress_Tick;
            continue;
        }

        case Stage::Phase_Compare: {
            const std::string &file = In_Firmware_Phase() ? params_.Firmware_File : params_.Project_File;
            bool equal = Compare_Files(file, read_back_); // removes the read-back file
            // Cleared so that Abort does not try to remove the file a second time.
            read_back_.clear();
            // A read-back that differs from the file gives Error_After_Read rather than Error.
            Set_Phase_Status(equal ? Update_Status::OK : Update_Status::Error_After_Read);
            Phase_End();
            if (stage_ == Stage::Ended)
                return std::nullopt;
            continue;
        }

        case Stage::Between_Phases:
            return Pause(Stage::Phase_Gate, Phase_Pause);

        case Stage::Phase_Gate:
            // The project phase runs only if it was selected and the firmware phase ended OK or
            // was not used. A firmware error ends the run here.
            if ((firmware_ != Update_Status::OK && firmware_ != Update_Status::Not_Used) || !params_.Opt_PW) {
                Finish();
                return std::nullopt;
            }
            // Marks the project phase before re-entering Phase_Start in the same call.
            project_phase_ = true;
            stage_ = Stage::Phase_Start;
            continue;

        case Stage::Waiting:
            // Ticks every Progress_Tick while the watch sees progress or is still within the stall
            // bound. Once the watch ends, the stage saved by Wait_Then takes over in the same
            // call.
            if (watch_ && Watch_Tick(now))
                return Progress_Tick;
            stage_ = after_wait_;
            continue;

        case Stage::Ended:
            return std::nullopt;
        }
    }
}

void Auto_Sequence::Abort()
{
    // Repeated calls, and calls after a normal end, do nothing.
    if (stage_ == Stage::Ended)
        return;
    stage_ = Stage::Ended;
    // Only a link that is not idle is told to stop.
    if (link_ && link_->View().Link_State != Link_Control::Idle)
        link_->Stop_Transfer();
    watch_ = false;
    if (!read_back_.empty()) {
        // A file system error while removing the file is ignored.
        std::error_code ec;
        std::filesystem::remove(read_back_, ec);
        read_back_.clear();
    }
}
