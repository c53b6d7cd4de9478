/*
 * Plays scripted device answers back through the Byte_Port interface. Write records each frame and
 * loads the answer for that frame's index into pending_. Read and Wait_Input then consume that
 * answer's steps from the front, and Discard_Input drops the steps that have already arrived.
 * taken_ counts the characters of the front step's text that have been read, so it goes back to 0
 * whenever the front step changes. Every member that touches the shared state takes mutex_, so a
 * test thread may call Frames while the link runs.
 */
#include "ScriptedPort.h"

#include <algorithm>
#include <cerrno>
#include <thread>

Scripted_Port::Scripted_Port(std::vector<std::vector<Script_Step>> answers) : answers_(std::move(answers)) {}

void Scripted_Port::Open()
{
    // open_error is set by the test before Open; any non-zero value makes every Open throw with
    // that value as the code.
    if (open_error != 0)
        throw Port_Failure({"open", open_error, "Error accessing specified device"});
}

void Scripted_Port::Discard_Input()
{
    std::lock_guard lock(mutex_);
    // What has arrived goes; what arrives after the next wait stays.
    while (!pending_.empty() &&
           (pending_.front().kind == Script_Step::Bytes || pending_.front().kind == Script_Step::Endless)) {
        // Resetting taken_ at each erase keeps it counting within the new front step.
        pending_.erase(pending_.begin());
        taken_ = 0;
    }
}

bool Scripted_Port::Write(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    const std::size_t n = frames_.size();
    frames_.emplace_back(bytes);
    // Each write replaces whatever was left of the previous answer, so unread steps are lost. For
    // example, the third frame (n = 2) gets answers_[2], and a fourth frame with only three
    // answers gets an empty answer, which is silence.
    pending_ = n < answers_.size() ? answers_[n] : std::vector<Script_Step>{};
    taken_ = 0;
    return true;
}

std::size_t Scripted_Port::Read(char *buffer, std::size_t max)
{
    std::lock_guard lock(mutex_);
    std::size_t done = 0;
    // Copies steps until max is filled or a Wake or Early_Timeout step is at the front; those
    // steps are left for Wait_Input.
    while (done < max && !pending_.empty()) {
        Script_Step &step = pending_.front();
        if (step.kind == Script_Step::Fail)
            throw Port_Failure({"read", step.code, "Read error"});
        if (step.kind != Script_Step::Bytes && step.kind != Script_Step::Endless)
            break;
        // Example: a 5-character text with taken_ 3 and 10 characters of room gives n = 2.
        std::size_t n = std::min(max - done, step.text.size() - taken_);
        std::copy_n(step.text.data() + taken_, n, buffer + done);
        done += n;
        taken_ += n;
        if (taken_ == step.text.size()) {
            taken_ = 0;
            // An Endless step stays at the front and restarts from its first character, so Read
            // fills all of max while it is in front.
            if (step.kind == Script_Step::Bytes)
                pending_.erase(pending_.begin());
        }
    }
    return done;
}

Byte_Port::Wait Scripted_Port::Wait_Input(const Deadline &deadline, const Cancel_Check &cancelled)
{
    {
        std::lock_guard lock(mutex_);
        if (cancelled && cancelled())
            return Wait::Cancelled;
        // Only Wake and Early_Timeout are consumed by the wait they answer. Bytes, Endless and
        // Fail stay for Read, so a Fail makes this wait report Input and the following Read throw.
        if (!pending_.empty()) {
            Script_Step::Kind kind = pending_.front().kind;
            if (kind == Script_Step::Wake || kind == Script_Step::Early_Timeout)
                pending_.erase(pending_.begin());
            return kind == Script_Step::Early_Timeout ? Wait::Timeout : Wait::Input;
        }
    }
    // Silence: the deadline passes as on a real line.
    while (!deadline.expired()) {
        if (cancelled && cancelled())
            return Wait::Cancelled;
        std::this_thread::yield();
    }
    return Wait::Timeout;
}

std::vector<std::string> Scripted_Port::Frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}
