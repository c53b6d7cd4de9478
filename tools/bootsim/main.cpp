// bootsim: the device's serial boot loader on a pseudo-terminal, for tests,
// demos and a person trying the updater without a device.
#include "BootSimulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{

// printf format text: its single %08X takes the default protection word in Parse_Args, so any
// literal percent sign added here must be written %%.
const char Usage[] = R"(Usage: bootsim [options]
Serves the boot loader of a GW40915 converter on a new pseudo-terminal and
prints the path of the terminal's other end (what the updater opens) as the
first line on standard output.

  --device PATH          serve this terminal device instead of a new pseudo-terminal
  --link PATH            make PATH a symbolic link to the terminal (for example
                         dosdevices/com3 beside the updater, folder created when
                         missing); removed at exit
  --baud N               pace the line at N baud, 10 bits per character
                         (default: no pacing)
  --protection HEX       protection word (default %08X)
  --erase-ms N           time an erase takes before it is acknowledged (default 0)
  --ack TEXT             acknowledgement of writes and erases (default
                         "\r\n>O.K.\r\n"); escapes \r \n \t \\ \xHH
  --ack-pieces CUTS:MS   send the acknowledgement in pieces, cut after each of
                         CUTS characters (N[,N...]), MS ms of silence between
  --load-program FILE    load program memory from a flat image at start
  --load-external FILE   load external memory from a flat image at start
  --save-program FILE    save program memory (flat image, 256 KiB) at exit
  --save-external FILE   save external memory (flat image, 128 KiB) at exit
  --drop FRAMES          send no reply to these frames
  --corrupt FRAMES       read replies with a wrong checksum, acknowledgements
                         without "O.K."
  --late FRAMES:MS       answer these frames MS milliseconds late
  --lower FRAMES         answer in lower case
  --line-breaks FRAMES   put CR LF among the data characters of read replies
  --extra FRAMES[:TEXT]  append TEXT (default CR LF) after the reply
  --hang-up FRAMES       close the line when the first of these frames arrives,
                         as a device that is unplugged (the frame is neither
                         carried out nor answered); runs on until stopped
  --change MEM:ADDR[:MASK]  read replies show the byte at ADDR of memory MEM
                         (0 program, 1 external) changed by XOR MASK (default 0xFF);
                         the memory itself keeps it
  --max-seconds N        stop by itself after N seconds
  --log                  print one line per frame on standard error
  --help                 show this text

FRAMES are frame numbers counted from 1 over every frame received: N, N-M, N-
or all. Fault options may be repeated. Unpaced, a reply follows at once.

Stops on SIGINT, SIGTERM or SIGHUP (or after --max-seconds), saves the memories
asked for, and prints its counters as one line on standard output:
frames=... reads=... writes=... erases=... malformed=... (with the kinds of
malformed frames) refused_writes=... unterminated=... replies_dropped=...
faults_injected=...
Exit status: 0 after a normal stop, 1 on a failure, 2 on a usage error.
)";

// Holds everything the options set. The fields outside options are acted on by main and are not
// passed to the simulator.
struct Cli {
    bootsim::Sim_Options options;
    std::string device, link;
    std::string load_program, load_external, save_program, save_external;
    long max_seconds = 0;
    bool log = false;
    // Tells main whether --protection was given, because the value in options alone cannot tell a
    // chosen word from the default.
    bool protection_set = false;
};

// Status 2 is the usage-error status the help text promises. std::exit leaves without unwinding,
// so it is called before anything needs cleaning up.
[[noreturn]] void Usage_Error(const std::string &msg)
{
    std::fprintf(stderr, "bootsim: %s (see --help)\n", msg.c_str());
    std::exit(2);
}

// stoul skips leading whitespace and accepts a minus sign by wrapping the value, so the
// first-character check refuses "-1", and used must equal the length so "12x" fails. Exceptions
// from stoul for no digits or out of range fall through to the usage error.
unsigned long Parse_Unsigned(const std::string &opt, const std::string &text, int base = 10)
{
    try {
        std::size_t used = 0;
        unsigned long v = std::stoul(text, &used, base);
        if (used == text.size() && text[0] != '-')
            return v;
    } catch (const std::exception &) {
    }
    Usage_Error(opt + ": bad number \"" + text + "\"");
}

// Walks argv once. Every option except --help, -h and --log consumes the next argument as its
// value, so that value is never taken as an option. Fault and change options append to their
// lists, so repeating one adds another entry.
Cli Parse_Args(int argc, char **argv)
{
    using bootsim::Fault_Kind;
    Cli cli;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::printf(Usage, Expected_Protection);
            std::exit(0);
        }
        if (opt == "--log") {
            cli.log = true;
            continue;
        }
        // A value-taking option at the end and an unknown flag at the end both land here, which is
        // why the message names both cases.
        if (i + 1 >= argc)
            Usage_Error("unknown option or missing value: " + opt);
        std::string val = argv[++i];
        try {
            if (opt == "--device")
                cli.device = val;
            else if (opt == "--link")
                cli.link = val;
            else if (opt == "--baud")
                cli.options.baud = static_cast<unsigned>(Parse_Unsigned(opt, val));
            else if (opt == "--protection") {
                // Base 16 is used, so "--protection 1234ABCD" needs no prefix. Where unsigned long
                // is 64 bits, the check below refuses a word wider than 32 bits.
                unsigned long word = Parse_Unsigned(opt, val, 16);
                if (word > 0xFFFFFFFFul)
                    Usage_Error("--protection: more than 32 bits");
                cli.options.protection = static_cast<uint32_t>(word);
                cli.protection_set = true;
            } else if (opt == "--erase-ms")
                cli.options.erase_ms = static_cast<int>(Parse_Unsigned(opt, val));
            else if (opt == "--ack")
                cli.options.ack = bootsim::Parse_Escaped(val);
            else if (opt == "--ack-pieces") {
                // The cuts and the gap go into two separate simulator option fields.
                bootsim::Ack_Pieces pieces = bootsim::Parse_Ack_Pieces(val);
                cli.options.ack_cuts = pieces.cuts;
                cli.options.ack_gap_ms = pieces.gap_ms;
            } else if (opt == "--load-program")
                cli.load_program = val;
            else if (opt == "--load-external")
                cli.load_external = val;
            else if (opt == "--save-program")
                cli.save_program = val;
            else if (opt == "--save-external")
                cli.save_external = val;
            else if (opt == "--drop")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Drop, val));
            else if (opt == "--corrupt")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Corrupt, val));
            else if (opt == "--late")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Late, val));
            else if (opt == "--lower")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Lower_Case, val));
            else if (opt == "--line-breaks")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Line_Breaks, val));
            else if (opt == "--extra")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Extra, val));
            else if (opt == "--hang-up")
                cli.options.faults.push_back(bootsim::Parse_Fault(Fault_Kind::Hang_Up, val));
            else if (opt == "--change")
                cli.options.changes.push_back(bootsim::Parse_Data_Change(val));
            else if (opt == "--max-seconds")
                cli.max_seconds = static_cast<long>(Parse_Unsigned(opt, val));
            else
                Usage_Error("unknown option " + opt);
        } catch (const std::invalid_argument &e) {
            // Errors from the bootsim parsers become usage errors prefixed with the option, for
            // example "--late: late reply needs FRAMES:MS, ...". Usage_Error calls made inside the
            // try exit before this handler is reached.
            Usage_Error(opt + ": " + e.what());
        }
    }
    // Checked after the loop because a repeated --erase-ms overwrites the earlier value, and only
    // the last one counts.
    if (cli.options.erase_ms > 600000)
        Usage_Error("--erase-ms: at most 600000");
    return cli;
}

// Waits for a stop signal or the time limit. The signals are blocked in every
// thread, so they are taken here and nowhere else.
void Wait_For_Stop(const sigset_t &signals, long max_seconds)
{
    // With a limit, sigtimedwait returns either a signal number or -1 when the time is up. Both
    // end the wait, and only an interruption retries, which restarts the full limit.
    for (;;) {
        int sig;
        if (max_seconds > 0) {
            timespec ts{max_seconds, 0};
            sig = sigtimedwait(&signals, nullptr, &ts);
            if (sig < 0 && errno == EINTR)
                continue;
            return; // a signal, or the time is up
        }
        // Without a limit, sigwait blocks until a signal from the set arrives, and a nonzero
        // result loops back to wait again.
        if (sigwait(&signals, &sig) == 0)
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Parsing comes first and may exit with status 0 or 2 before anything is opened.
    Cli cli = Parse_Args(argc, argv);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Blocking these before the simulator is built means any thread started afterwards inherits
    // the mask, so only Wait_For_Stop takes the signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, a write to a line whose other end has closed fails with EPIPE instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (cli.log)
        cli.options.log = [](const std::string &line) {
            std::fprintf(stderr, "bootsim: %s\n", line.c_str());
        };
    bootsim::Boot_Simulator sim(cli.options);
    std::string path;
    try {
        // Program memory is loaded before external memory. A failed load or a terminal that cannot
        // be opened ends the run with status 1 before any path is printed.
        if (!cli.load_program.empty())
            sim.Load_Memory(0, cli.load_program);
        if (!cli.load_external.empty())
            sim.Load_Memory(1, cli.load_external);
        // A loaded image may carry a protection block of its own; an explicit
        // --protection wins.
        if (cli.protection_set)
            sim.Set_Protection(cli.options.protection);
        // Without --device, a new pseudo-terminal is opened, and the path that Start_Pty returns
        // is the one printed and linked.
        if (cli.device.empty()) {
            path = sim.Start_Pty();
        } else {
            sim.Start_Device(cli.device);
            path = cli.device;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bootsim: %s\n", e.what());
        return 1;
    }

    namespace fs = std::filesystem;
    bool linked = false;
    if (!cli.link.empty()) {
        std::error_code ec;
        // An existing regular file or folder at the link path is left alone and ends the run; only
        // an old symbolic link is replaced.
        if (fs::exists(fs::symlink_status(cli.link)) && !fs::is_symlink(fs::symlink_status(cli.link))) {
            std::fprintf(stderr, "bootsim: %s exists and is not a symbolic link; not replaced\n",
                         cli.link.c_str());
            return 1;
        }
        // ec is reused. Each call with an error_code sets or clears it, so the test below reflects
        // create_symlink alone, which also fails when the folder could not be made.
        fs::remove(cli.link, ec);
        fs::path parent = fs::path(cli.link).parent_path();
        if (!parent.empty())
            fs::create_directories(parent, ec);
        fs::create_symlink(path, cli.link, ec);
        if (ec) {
            std::fprintf(stderr, "bootsim: cannot link %s to %s: %s\n", cli.link.c_str(), path.c_str(),
                         ec.message().c_str());
            return 1;
        }
        linked = true;
    }
    // The path is the first line on stdout and is flushed at once, because stdout is fully
    // buffered when it is a pipe and a parent waiting for this line would otherwise block.
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    // The stop signal or time limit is waited for here, and the simulator is then stopped before
    // the link is removed or any memory is saved.
    Wait_For_Stop(signals, cli.max_seconds);
    sim.Stop();

    int status = 0;
    if (linked) {
        std::error_code ec;
        // The link is removed only if it still points at the served path, so a link that was
        // replaced in the meantime is kept.
        if (fs::read_symlink(cli.link, ec) == path)
            fs::remove(cli.link, ec);
    }
    // Saving happens after Stop so the images hold the final memory contents. A save failure sets
    // status 1, but the counters are still printed.
    try {
        if (!cli.save_program.empty())
            sim.Save_Memory(0, cli.save_program);
        if (!cli.save_external.empty())
            sim.Save_Memory(1, cli.save_external);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bootsim: %s\n", e.what());
        status = 1;
    }
    // The counters line is written last and flushed, so it follows the path line on stdout.
    std::printf("%s\n", bootsim::Format_Counters(sim.Counters()).c_str());
    std::fflush(stdout);
    return status;
}
