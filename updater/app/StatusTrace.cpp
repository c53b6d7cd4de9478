/*
 * Formats and sends the status trace. Status lines, phase durations and the closing line go to the
 * lines sink, and failure reasons go to the diagnostics sink. The constructor replaces an empty
 * sink with a writer to standard output or standard error, so the other methods always have a sink
 * to call.
 */
#include "StatusTrace.h"

#include <cstdio>

std::string Status_Trace_Line(Update_Status init, Update_Status firmware, Update_Status project)
{
    std::string line = "INIT: ";
    line += Status_Text(init);
    line += " | FIRMWARE: ";
    line += Status_Text(firmware);
    line += " | PROJECT: ";
    line += Status_Text(project);
    return line;
}

void Write_Trace_Line(std::FILE *out, std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

Status_Trace::Status_Trace(Sink lines, Sink diagnostics)
    : lines_(std::move(lines)), diagnostics_(std::move(diagnostics))
{
    if (!lines_)
        lines_ = [](const std::string &line) { Write_Trace_Line(stdout, line); };
    if (!diagnostics_)
        diagnostics_ = [](const std::string &text) { Write_Trace_Line(stderr, text); };
}

void Status_Trace::Show_Status(Update_Status init, Update_Status firmware, Update_Status project)
{
    lines_(Status_Trace_Line(init, firmware, project));
}

void Status_Trace::Report(const std::string &text)
{
    diagnostics_(text);
}

void Status_Trace::Phase_Took(const std::string &label, std::chrono::milliseconds took)
{
    lines_(Phase_Took_Line(label, took));
}

std::string Phase_Took_Line(const std::string &label, std::chrono::milliseconds took)
{
    char seconds[32];
    // Milliseconds become seconds with one decimal: 61300 ms gives "61.3", and 49 ms gives "0.0".
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(took.count()) / 1000.0);
    return label + " took " + seconds + " s";
}

void Status_Trace::Sequence_Finished()
{
    lines_(std::string(Sequence_Finished_Line));
}
