#pragma once
// The status trace that technicians keep and scripts read: every status
// change as one line, "Sequence finished" at the end, and why something
// failed on a channel of its own. It listens to the sequence beside the
// window, so nothing the window does changes what it writes.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "AutoSequence.h"
#include "UpdateStatus.h"

// "INIT: <text> | FIRMWARE: <text> | PROJECT: <text>"
std::string Status_Trace_Line(Update_Status init, Update_Status firmware, Update_Status project);

// Written once the automatic sequence has ended.
inline constexpr std::string_view Sequence_Finished_Line = "Sequence finished";

// "FIRMWARE took 61.3 s": printed after the status line that ends a phase.
std::string Phase_Took_Line(const std::string &label, std::chrono::milliseconds took);

// Writes line and a line break to out and flushes at once, so a script
// reading a pipe sees each status as it happens.
void Write_Trace_Line(std::FILE *out, std::string_view line);

class Status_Trace : public Sequence_Listener
{
  public:
    using Sink = std::function<void(const std::string &line)>;

    // lines receives the status lines and the end; diagnostics the reasons.
    // An empty sink writes to standard output / standard error.
    explicit Status_Trace(Sink lines = {}, Sink diagnostics = {});

    void Show_Status(Update_Status init, Update_Status firmware, Update_Status project) override;
    void Report(const std::string &text) override;
    void Phase_Took(const std::string &label, std::chrono::milliseconds took) override;
    void Sequence_Finished() override;

  private:
    Sink lines_;
    Sink diagnostics_;
};
