#pragma once
// The updater's trace as the status-line tests read it: besides the status
// lines and "Sequence finished" it prints "<LABEL> took <seconds> s" when a
// phase ends, whose numbers differ from run to run.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

inline bool Is_Took_Line(const std::string &line)
{
    static const std::regex took("(FIRMWARE|PROJECT) took [0-9]+\\.[0-9] s");
    return std::regex_match(line, took);
}

// lines without the "took" lines.
inline std::vector<std::string> Status_Lines(std::vector<std::string> lines)
{
    std::erase_if(lines, Is_Took_Line);
    return lines;
}
