#pragma once
// Why a request of the link failed, kept in its parts from where it happened
// (the serial port, the data file) up to the sentence the user reads.
#include <string>

struct Failure_Cause {
    std::string operation; // what was asked for: "open", "write", "read", "wait for input", "write file"
    int code = 0;          // errno of the failing call; 0 when the fault was found without one
    std::string text;      // the finder's own words: "Read error", "Cannot write /tmp/dump.bin"
    bool hung_up = false;  // the far end of the line closed, or the device went
    std::string detail{};  // what the system tells of it in plain words ("another program holds ...")

    bool Empty() const { return operation.empty() && text.empty(); }
    // The device is gone: hung up, or an errno a vanished device gives.
    bool Line_Lost() const;
    // "Read error (Input/output error, error 5)"; the text alone without a
    // code; the detail, when there is one, after a colon.
    std::string Words() const;
};
