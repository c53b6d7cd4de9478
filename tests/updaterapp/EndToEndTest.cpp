// The real Ser_40915_Update program, run from a program folder of the test's
// own with the boot-loader simulator linked as its COM port.
#include "UpdaterProcess.h"

#include "BootSimulator.h"
#include "TempDir.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

TEST(UpdaterProgram, RefusedCommandLineSaysSoAndOpensNothing)
{
    TempDir dir;
    bootsim::Boot_Simulator sim;
    Link_Com_Port(dir.path(), 7, sim.Start_Pty());
    Updater_Process p(Install_Updater(dir.path()),
                      {R"(\\.\COM7)", "NO", "FR", "no", "PR", dir.file("fw.sim"), dir.file("bank.bin")});
    ASSERT_TRUE(p.Wait_For_Error("Error!!! No update must do into device.", 30s)) << p.Error_Text();
    // The message box waits for its OK; closing it ends the program.
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    EXPECT_TRUE(p.Lines().empty());
    EXPECT_EQ(sim.Counters().frames, 0u);
}

TEST(UpdaterProgram, ServicePanelWaitsForTheUserAndEndsOnTerm)
{
    TempDir dir;
    Updater_Process p(Install_Updater(dir.path()), {});
    EXPECT_FALSE(p.Wait_For_Line("Sequence finished", 2s));
    EXPECT_TRUE(p.Running());
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    EXPECT_TRUE(p.Lines().empty()); // the service panel prints no trace
}

} // namespace
