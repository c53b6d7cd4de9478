#pragma once
// A byte port that plays a script instead of a line: for each frame the link
// writes, the steps of the device's answer in order. Nothing waits on a
// clock except a port left silent, which waits out the link's deadline as a
// real line would (tests keep those deadlines at zero).
#include "BytePort.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

struct Script_Step {
    enum Kind {
        Bytes,         // text arrives; it is read without a wait
        Wake,          // the next steps arrive only after the link waits
        Early_Timeout, // one wait ends before its deadline with nothing
        Endless,       // text arrives again and again, without end
        Fail,          // the port fails with code (read, or the wait before it)
    };
    Kind kind;
    std::string text = {};
    int code = 0;
};

class Scripted_Port : public Byte_Port
{
  public:
    // The answer to the n-th frame written is answers[n]; frames after the
    // last answer get none.
    explicit Scripted_Port(std::vector<std::vector<Script_Step>> answers);

    void Open() override;
    void Discard_Input() override;
    void Discard_Output() override {}
    bool Write(std::string_view bytes) override;
    std::size_t Read(char *buffer, std::size_t max) override;
    Wait Wait_Input(const Deadline &deadline, const Cancel_Check &cancelled) override;

    // The frames the link wrote, in order.
    std::vector<std::string> Frames() const;
    int open_error = 0; // Open fails with this errno when not 0

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<Script_Step>> answers_;
    std::vector<std::string> frames_;
    std::vector<Script_Step> pending_; // what is left of the current answer
    std::size_t taken_ = 0;            // of pending_.front().text
};
