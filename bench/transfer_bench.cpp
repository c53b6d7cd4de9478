// transfer_bench: how close the updater's transfers come to the line's limit.
// Drives the real link over the real serial port component against the
// simulator program (build/bin/bootsim) on a pseudo-terminal, once paced at
// 115200 baud 8N1 and once unpaced, and prints one table row per transfer:
// wall time, the wire-time minimum of the characters actually exchanged
// (characters x 10 / 115200), their ratio, blocks repeated, the updater's CPU
// time and the allocations per block. The simulator runs as a process of its
// own, so this process's CPU time is the updater's alone.
//
// Usage: transfer_bench [--unpaced-only] [--bootsim PATH]
// Exit status: 0 when every paced target was met, 1 when one was missed,
// 2 when a transfer failed or the set-up did.
#include "CommBytePort.h"
#include "arm_usb.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared for posix_spawn, which hands the simulator this process's environment.
extern char **environ;

// Every allocation of the process, to show that a block allocates nothing.
static std::atomic<uint64_t> Allocations{0};

// Replaces the global operator new, so every allocation made through new anywhere in the process
// increments Allocations. A request for zero bytes asks malloc for one byte, so a distinct
// non-null pointer still comes back. When malloc fails, bad_alloc is thrown.
void *operator new(std::size_t n)
{
    ++Allocations;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// The memory came from malloc, so both the plain and the sized delete must hand it back to free.
void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

// With Bits_Per_Char this sets the wire time of one character: 10 / 115200 s, about 86.8 us. For
// example, 131072 characters need at least 131072 x 10 / 115200 ≈ 11.38 s.
constexpr unsigned Line_Baud = 115200;
constexpr double Bits_Per_Char = 10; // start, 8 data, stop

// Counts what crosses the port, so the wire minimum is that of the
// characters really exchanged, repetitions and all.
class Counting_Port : public Byte_Port
{
  public:
    // Takes ownership of the real port and forwards every call to it, adding only the counts
    // below.
    explicit Counting_Port(std::unique_ptr<Byte_Port> inner) : inner_(std::move(inner)) {}
    void Open() override { inner_->Open(); }
    void Discard_Input() override { inner_->Discard_Input(); }
    void Discard_Output() override { inner_->Discard_Output(); }
    bool Write(std::string_view bytes) override
    {
        // Each Write counts as one frame. Run takes frames beyond the blocks reported as repeated
        // blocks.
        ++frames;
        chars_out += bytes.size();
        return inner_->Write(bytes);
    }
    std::size_t Read(char *buffer, std::size_t max) override
    {
        std::size_t n = inner_->Read(buffer, max);
        chars_in += n;
        return n;
    }
    Wait Wait_Input(const Deadline &deadline, const Cancel_Check &cancelled) override
    {
        return inner_->Wait_Input(deadline, cancelled);
    }

    // These are atomic because Run reads them on the bench thread while the link drives the port.
    std::atomic<uint64_t> frames{0}, chars_out{0}, chars_in{0};

  private:
    std::unique_ptr<Byte_Port> inner_;
};

// The simulator program on a pseudo-terminal of its own.
class Simulator_Process
{
  public:
    // The simulator's standard output is dup2'ed onto the pipe's write end; dup2 clears
    // close-on-exec on the copy, so only stdout survives the exec. A baud of 0 leaves out --baud,
    // which gives the unpaced run, and --max-seconds bounds the simulator's life.
    Simulator_Process(const std::string &program, unsigned baud)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        std::vector<std::string> args{program, "--max-seconds", "3600"};
        if (baud != 0) {
            args.push_back("--baud");
            args.push_back(std::to_string(baud));
        }
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // posix_spawn, not posix_spawnp, so program must be a path, not a name looked up in PATH.
        int err = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (err != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(err));
        }
        // The first line is the terminal's path.
        char c;
        // Reads one byte at a time until a newline, end-of-file or an error, so nothing past the
        // first line is consumed.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            path_ += c;
        // The read end stays open until the destructor, so the simulator's later output does not
        // meet a closed pipe.
        out_ = out[0];
        if (path_.empty())
            throw std::runtime_error(program + " printed no terminal path");
    }
    // SIGTERM followed by waitpid reaps the child, so no zombie is left behind.
    ~Simulator_Process()
    {
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
    }
    const std::string &Path() const { return path_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string path_;
};

// RUSAGE_SELF gives user plus system time of this process only, not of its children, so the
// simulator's work is left out.
double Cpu_Seconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Row {
    std::string name;
    uint64_t blocks = 0, repeated = 0, chars = 0, allocations = 0;
    double wall = 0, cpu = 0;
    // For example, 150000 characters give a wire minimum of 150000 x 10 / 115200 ≈ 13.02 s. Ratio
    // is wall time over that minimum, so 1.0 would be the line's limit.
    double Wire() const { return double(chars) * Bits_Per_Char / Line_Baud; }
    double Ratio() const { return wall / Wire(); }
    Row &operator+=(const Row &o)
    {
        blocks += o.blocks, repeated += o.repeated, chars += o.chars, allocations += o.allocations;
        wall += o.wall, cpu += o.cpu;
        return *this;
    }
};

// The seed makes the content the same on every run. The cast keeps the low byte of each 32-bit
// draw.
void Write_File(const std::string &path, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &b : bytes)
        b = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string Read_File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Bench
{
  public:
    // Polls every 10 ms when paced and every 1 ms when unpaced. port_ keeps a non-owning pointer
    // to the counter before ownership moves into the link. The loop that waits for the port to
    // open has no time limit: it ends only on Port_Open == 1 or a non-empty error text.
    Bench(const std::string &sim_program, unsigned baud)
        : sim_(sim_program, baud), poll_(std::chrono::milliseconds(baud ? 10 : 1))
    {
        auto counting = std::make_unique<Counting_Port>(Make_Comm_Port(sim_.Path()));
        port_ = counting.get();
        link_ = std::make_unique<Tarm_SER>(std::move(counting));
        link_->Port_Name = sim_.Path();
        link_->Start();
        while (link_->Port_Open != 1 && link_->Last_Error().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (link_->Port_Open != 1)
            throw std::runtime_error(link_->Last_Error());
    }

    // Runs one request to its end; start hands it to the link.
    template <typename Start> Row Run(const std::string &name, const std::string &file, Start start)
    {
        // Every counter is snapshotted before the request starts; the row holds only the
        // differences this run adds.
        link_->Data_File_Name = file;
        const uint64_t frames = port_->frames, chars = port_->chars_out + port_->chars_in;
        const uint64_t allocations = Allocations;
        const double cpu = Cpu_Seconds();
        const auto t0 = std::chrono::steady_clock::now();
        // Anything other than Request_Started means the link refused the request, and Run throws.
        if (start(*link_) != Request_Started)
            throw std::runtime_error(name + ": refused: " + link_->Last_Error());
        // Looked at, not waited on: the link has no completion signal. The
        // few wake-ups count in the CPU time and add at most poll_ to the wall.
        while (link_->Link_State != LS_IDLE)
            std::this_thread::sleep_for(poll_);
        Row r;
        r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.cpu = Cpu_Seconds() - cpu;
        r.allocations = Allocations - allocations;
        Link_Result result = link_->Result();
        if (!result.Completed())
            throw std::runtime_error(name + ": did not complete: " + link_->Last_Error());
        r.name = name;
        r.blocks = static_cast<uint64_t>(result.blocks);
        // For example, 1030 writes during a run that reports 1024 blocks give 6 repeated.
        r.repeated = port_->frames - frames - r.blocks;
        r.chars = port_->chars_out + port_->chars_in - chars;
        return r;
    }

    const Tarm_SER &Link() const { return *link_; }

  private:
    // Declared first, so it is built first and its Path() is ready for the port. It is also
    // destroyed last, after the link, so the simulator is killed only once the link is gone.
    Simulator_Process sim_;
    const std::chrono::milliseconds poll_;
    Counting_Port *port_ = nullptr;
    std::unique_ptr<Tarm_SER> link_;
};

// Each call builds a fresh Bench, and with it a fresh simulator. The row order is fixed: 0
// firmware write, 1 read-back, 2 their sum, 3 project write, 4 Ext_Var read. main indexes its
// targets by these positions. read_back and ext_var are destinations, so they are not written
// beforehand.
std::vector<Row> Run_All(const std::string &sim_program, unsigned baud, const std::string &dir,
                         Tarm_SER::Ack_Counts &acks)
{
    const std::string firmware = dir + "/firmware.bin", read_back = dir + "/read-back.bin";
    const std::string project = dir + "/project.bin", ext_var = dir + "/ext-var.bin";
    Write_File(firmware, 131072, 1);
    Write_File(project, 16384, 2);
    Bench b(sim_program, baud);
    uint32_t length = 0;
    std::vector<Row> rows;
    rows.push_back(b.Run("firmware write 128 KiB", firmware,
                         [&](Tarm_SER &l) { return l.Start_Write_Prog(0, length); }));
    rows.push_back(
        b.Run("firmware read-back", read_back, [&](Tarm_SER &l) { return l.Start_Read_Prog(0, length); }));
    // Read-back must match the written firmware byte for byte, or the run counts as a failure.
    if (Read_File(read_back) != Read_File(firmware))
        throw std::runtime_error("the firmware read back differs from the one written");
    Row both = rows[0];
    both += rows[1];
    both.name = "firmware write + read-back";
    rows.push_back(both);
    rows.push_back(
        b.Run("project write 16 KiB", project, [&](Tarm_SER &l) { return l.Start_Write_Prog(1, length); }));
    rows.push_back(
        b.Run("Ext_Var read 64 KiB", ext_var, [&](Tarm_SER &l) { return l.Start_Read_Ext(1, 0); }));
    // Taken after all four requests, so the acknowledgement counts cover the whole run.
    acks = b.Link().Acknowledgements();
    return rows;
}

// Unpaced rows print "-" for the ratio, because the wire minimum assumes 115200 baud. us/block is
// wall / blocks x 1e6; for example, 11.5 s over 1024 blocks is about 11230 us.
void Print(const char *line, const std::vector<Row> &rows, bool paced)
{
    for (const Row &r : rows) {
        char ratio[16] = "-";
        if (paced)
            std::snprintf(ratio, sizeof ratio, "%.3f", r.Ratio());
        std::printf(
            "| %-27s | %-8s | %6llu | %8llu | %7.2f | %8.2f | %6s | %7.0f | %6.2f | %5.1f | %6.2f |\n",
            r.name.c_str(), line, static_cast<unsigned long long>(r.blocks),
            static_cast<unsigned long long>(r.repeated), r.wall, r.Wire(), ratio, r.wall / r.blocks * 1e6,
            r.cpu, 100 * r.cpu / r.wall, double(r.allocations) / r.blocks);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string sim_program = BIN_DIR "/bootsim";
    bool paced = true;
    // An unknown argument, or --bootsim with no path after it, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--unpaced-only")
            paced = false;
        else if (a == "--bootsim" && i + 1 < argc)
            sim_program = argv[++i];
        else {
            std::fprintf(stderr, "usage: transfer_bench [--unpaced-only] [--bootsim PATH]\n");
            return 2;
        }
    }
    // mkdtemp replaces the XXXXXX in place, so the array must be writable.
    char dir_template[] = "/tmp/transfer_bench.XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = dir_template;
    int status = 0;
    try {
        Tarm_SER::Ack_Counts acks, paced_acks;
        // The unpaced run always happens and comes first. The paced run reuses the same folder,
        // and its files overwrite the earlier ones.
        std::vector<Row> unpaced_rows = Run_All(sim_program, 0, dir, acks);
        std::vector<Row> paced_rows;
        if (paced)
            paced_rows = Run_All(sim_program, Line_Baud, dir, paced_acks);

        std::printf(
            "| transfer                    | line     | blocks | repeated |  wall s | wire min s |  ratio | "
            "us/block |  CPU s | CPU %% | allocs/block |\n");
        std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
        if (paced)
            Print("115200", paced_rows, true);
        Print("unpaced", unpaced_rows, false);
        std::printf(
            "\nWire minimum: characters exchanged x %.0f bits / %u baud. Acknowledgements taken at once: "
            "%llu, after the quiet interval: %llu (paced run).\n",
            Bits_Per_Char, Line_Baud, static_cast<unsigned long long>(paced_acks.at_once),
            static_cast<unsigned long long>(paced_acks.after_quiet));
        if (paced) {
            struct Target {
                std::size_t row;
                double ratio;
            } targets[] = {{0, 1.08}, {2, 1.05}, {4, 1.03}};
            for (const Target &t : targets) {
                const Row &r = paced_rows[t.row];
                bool met = r.Ratio() <= t.ratio;
                std::printf("Target %-27s ratio <= %.2f: %.3f, %s\n", r.name.c_str(), t.ratio, r.Ratio(),
                            met ? "met" : "MISSED");
                if (!met)
                    status = 1;
            }
            // The CPU share is checked for the four single transfers; row 2 is skipped because it
            // only sums rows 0 and 1.
            for (std::size_t i : {0, 1, 3, 4}) {
                const Row &r = paced_rows[i];
                bool met = r.cpu / r.wall < 0.03;
                std::printf("Target %-27s CPU < 3 %%: %.2f %%, %s\n", r.name.c_str(), 100 * r.cpu / r.wall,
                            met ? "met" : "MISSED");
                if (!met)
                    status = 1;
            }
        }
    } catch (const std::exception &e) {
        // Any exception, from set-up or from a transfer, gives exit status 2.
        std::fprintf(stderr, "transfer_bench: %s\n", e.what());
        status = 2;
    }
    // remove_all with an error_code cannot throw, so a failed clean-up leaves the exit status as
    // it was. It runs after both success and failure.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
