/*
 * Helpers and fixture steps that run the serial link against the boot-loader simulator. Start
 * builds the simulator, takes the pseudo-terminal name it returns and hands it to Start_Link.
 * Start_Link builds the link on a port for that name, applies the long test budgets, starts it and
 * polls until the port opened or an error was recorded. Tests then drive requests through
 * Wait_Idle, Start_Read and Start_Write, and TearDown destroys the link before it stops the
 * simulator. The free helpers poll conditions, build repeatable byte patterns, look for open
 * descriptors of a file and build options that carry only faults.
 */
#include "LinkFixture.h"

#include "CommBytePort.h"

#include <filesystem>
#include <thread>

bool Wait_Until(const std::function<bool()> &condition, std::chrono::milliseconds budget)
{
    // The deadline is fixed once, so the time spent inside condition() counts against the budget.
    auto end = std::chrono::steady_clock::now() + budget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        // A 2 ms pause between polls keeps the loop from spinning while still reacting quickly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string Pattern(std::size_t n, int seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 256 + 0xA5 + seed) & 0xFF);
    return s;
}

std::string As_String(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool File_Is_Open(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Comparing against the canonical form matches the absolute targets that the descriptor links
    // hold.
    fs::path target = fs::weakly_canonical(path, ec);
    // Each entry here is a link to what one descriptor of this process has open; if the directory
    // cannot be listed, the loop runs zero times and the result is false.
    for (const auto &entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        fs::path to = fs::read_symlink(entry.path(), link_ec);
        // Entries that cannot be read as links are skipped.
        if (!link_ec && to == target)
            return true;
    }
    return false;
}

bootsim::Sim_Options With_Faults(std::vector<bootsim::Fault> faults)
{
    bootsim::Sim_Options options;
    options.faults = std::move(faults);
    return options;
}

void Link_Fixture::Start(bootsim::Sim_Options options)
{
    sim = std::make_unique<bootsim::Boot_Simulator>(std::move(options));
    Start_Link(sim->Start_Pty());
    // An ASSERT in a void helper returns only from Start; the link's error text explains a port
    // that did not open.
    ASSERT_EQ(link->Port_Open, 1) << link->Last_Error();
}

void Link_Fixture::Start_Link(const std::string &port_name)
{
    link = std::make_unique<Tarm_SER>(Make_Comm_Port(port_name));
    link->Port_Name = port_name;
    // The budgets are set before Start, so every request in the test runs with the long values.
    link->Set_Reply_Budget_Ms(Test_Reply_Budget_Ms);
    link->Set_Ack_Budget_Ms(Test_Ack_Budget_Ms);
    link->Start();
    // Waits for either outcome, so a failed open does not use up the whole wait budget; Start then
    // checks which outcome it was.
    ASSERT_TRUE(Wait_Until([&] { return link->Port_Open == 1 || !link->Last_Error().empty(); }));
}

bool Link_Fixture::Wait_Idle(std::chrono::milliseconds budget)
{
    return Wait_Until([&] { return link->Link_State == LS_IDLE; }, budget);
}

int Link_Fixture::Start_Read(const Mem_Area &area, uint32_t length)
{
    // MEM_PROG goes to the program-memory request and any other type goes to the external-memory
    // one, both with the area's index.
    return area.mem_type == Boot_Wire::MEM_PROG ? link->Start_Read_Prog(area.index, length)
                                                : link->Start_Read_Ext(area.index, length);
}

int Link_Fixture::Start_Write(const Mem_Area &area, uint32_t &file_length)
{
    // file_length is passed by reference, so the caller sees the length the link reports.
    return area.mem_type == Boot_Wire::MEM_PROG ? link->Start_Write_Prog(area.index, file_length)
                                                : link->Start_Write_Ext(area.index, file_length);
}

void Link_Fixture::TearDown()
{
    link.reset(); // first: it closes its port before the simulator goes
    // sim is null when a test used Start_Link alone or failed before Start.
    if (sim)
        sim->Stop();
}
