#pragma once
// The link on the real serial port against the boot-loader simulator over a
// pseudo-terminal.
#include "BootSimulator.h"
#include "TempDir.h"
#include "arm_usb.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// Generous bound for anything a test waits for; never a timing assertion.
inline constexpr std::chrono::seconds Link_Wait_Budget{120};
// Reply budgets of the links the tests start: on a loaded machine the
// simulator may not be scheduled for seconds, which the device's budgets
// would take for lost replies. Tests of the budgets set the defaults.
inline constexpr int Test_Reply_Budget_Ms = 20000;
inline constexpr int Test_Ack_Budget_Ms = 60000;

// Polls condition until it holds or the budget is spent; returns the last result.
bool Wait_Until(const std::function<bool()> &condition, std::chrono::milliseconds budget = Link_Wait_Budget);

// n bytes of a pattern that has every byte value and the letters A to F.
std::string Pattern(std::size_t n, int seed = 0);
std::string As_String(const std::vector<uint8_t> &bytes);

// True while some descriptor of this process is open on path.
bool File_Is_Open(const std::string &path);

// Simulator options with these faults and nothing else.
bootsim::Sim_Options With_Faults(std::vector<bootsim::Fault> faults);

struct Link_Fixture : ::testing::Test {
    // Starts the simulator on a fresh pseudo-terminal and the link on it;
    // returns once the link has opened the port.
    void Start(bootsim::Sim_Options options = {});
    // Starts the link on any port name, with the test budgets; returns once
    // the port is open or opening it failed.
    void Start_Link(const std::string &port_name);
    bool Wait_Idle(std::chrono::milliseconds budget = Link_Wait_Budget);
    // Requests of memory areas by their table entry.
    int Start_Read(const Mem_Area &area, uint32_t length);
    int Start_Write(const Mem_Area &area, uint32_t &file_length);
    void TearDown() override;

    TempDir dir;
    std::unique_ptr<bootsim::Boot_Simulator> sim;
    std::unique_ptr<Tarm_SER> link;
};
