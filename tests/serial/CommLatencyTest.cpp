// Low latency asked of the device when the port opens. A pseudo-terminal has
// no serial flags, so these cases reach the adapter's latency timer, which a
// fake sysfs tree stands in for.
#include "CommLatency.h"
#include "SerialFixtures.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;

TEST(CommLatency, TheAdaptersLatencyTimer)
{
    struct Case {
        const char *name;
        const char *timer; // content of latency_timer; nullptr: none, "dir": not writable
        Latency_State state;
        const char *after; // content afterwards
    } cases[] = {
        {"no latency timer: nothing changes, nothing said", nullptr, Latency_State::Unsupported, nullptr},
        {"16 ms is set to 1 ms", "16\n", Latency_State::Low, "1"},
        {"1 ms already", "1\n", Latency_State::Low, "1\n"},
        {"a timer that cannot be written", "dir", Latency_State::Refused, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pty_Pair pty;
        TempDir sysfs;
        const std::string name = fs::canonical(pty.slave_path()).filename().string();
        const std::string device = sysfs.file("class/tty/" + name + "/device");
        fs::create_directories(device);
        const std::string timer = device + "/latency_timer";
        if (c.timer && std::string(c.timer) == "dir")
            fs::create_directories(timer); // not writable as a file, not even by root
        else if (c.timer)
            Write_All(timer, c.timer);

        Latency_Outcome got = Request_Low_Latency(pty.slave(), pty.slave_path(), sysfs.path());
        EXPECT_EQ(got.state, c.state);
        if (c.after)
            EXPECT_EQ(Read_All(timer), c.after);
        if (c.state == Latency_State::Refused)
            EXPECT_NE(got.reason.find(timer), std::string::npos) << got.reason;
        else
            EXPECT_EQ(got.reason, "");
    }
}

} // namespace
