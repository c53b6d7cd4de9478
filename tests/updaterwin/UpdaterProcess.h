#pragma once
// The real updater program as a child process for end-to-end tests: started
// on the offscreen platform from a program folder of the test's own, its
// standard output and error collected, killed and reaped by the destructor.
#include "ProgramFolder.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class Updater_Process
{
  public:
    // cwd: the working folder of the child (empty: the test's own).
    Updater_Process(const std::string &program, const std::vector<std::string> &args,
                    const std::string &cwd = {});
    ~Updater_Process();
    Updater_Process(const Updater_Process &) = delete;
    Updater_Process &operator=(const Updater_Process &) = delete;

    // Collects output until a whole line equal to line has been written to
    // standard output, or the time-out; true when it was.
    bool Wait_For_Line(const std::string &line, std::chrono::milliseconds timeout);
    // Collects output until standard error holds text, or the time-out.
    bool Wait_For_Error(const std::string &text, std::chrono::milliseconds timeout);
    // Whole lines written to standard output so far.
    std::vector<std::string> Lines();
    const std::string &Error_Text() const { return err_; }

    // Closes the reading end of standard output, as a script that stops
    // reading does; later lines reach no one.
    void Close_Output();

    void Signal(int sig);
    // Waits for the end: the exit status, 128 + signal, or -1 when the
    // process still runs after timeout.
    int Wait(std::chrono::milliseconds timeout);
    bool Running() const { return pid_ > 0; }

  private:
    // Reads what is there within at most wait_ms; false once both pipes are closed.
    bool Pump(int wait_ms);

    pid_t pid_ = -1;
    int out_ = -1, err_fd_ = -1;
    std::string out_text_, err_;
    std::size_t last_read_ = 0; // bytes the last Pump took
};
