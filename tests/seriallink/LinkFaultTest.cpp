// The link under faults: damaged and lost replies, refused requests, cancels
// in the middle of a block, and a serial port that fails.
#include "LinkControl.h"
#include "LinkFixture.h"

#include <filesystem>
#include <thread>
#include <time.h>

namespace
{

using namespace std::chrono_literals;
using bootsim::Fault;
using bootsim::Fault_Kind;
using bootsim::Sim_Options;

Fault On_Frames(Fault_Kind kind, uint64_t first, uint64_t last, std::string extra = "\r\n")
{
    Fault f{kind, first, last};
    f.extra = std::move(extra);
    return f;
}

TEST_F(Link_Fixture, ReadRepliesAsTheyArriveOnTheLine)
{
    Start();
    std::string block = Pattern(128, 1); // holds the letters A to F
    sim->Write_Memory(1, 0x10000, std::vector<uint8_t>(block.begin(), block.end()));
    struct Case {
        const char *name;
        Fault fault; // on the first frame only
        uint8_t error_flag;
        uint64_t frames; // the block is asked for again after a failure
        int reply_budget_ms = Test_Reply_Budget_Ms;
    } cases[] = {
        {"line breaks among the data", On_Frames(Fault_Kind::Line_Breaks, 1, 1), 0, 1},
        {"lower-case letters", On_Frames(Fault_Kind::Lower_Case, 1, 1), 1, 2},
        {"extra characters after the checksum", On_Frames(Fault_Kind::Extra, 1, 1, "\r\n"), 1, 2},
        {"extra hexadecimal characters", On_Frames(Fault_Kind::Extra, 1, 1, "00"), 1, 2},
        {"wrong checksum", On_Frames(Fault_Kind::Corrupt, 1, 1), 1, 2},
        {"no reply", On_Frames(Fault_Kind::Drop, 1, 1), 1, 2, Tarm_SER::Default_Reply_Budget_Ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->Set_Faults({c.fault});
        sim->Reset_Counters();
        link->Set_Reply_Budget_Ms(c.reply_budget_ms);
        link->Data_File_Name = dir.file("block.bin");
        ASSERT_EQ(link->Start_Read_Ext(1, 1), Request_Started); // one block
        ASSERT_TRUE(Wait_Idle());
        EXPECT_EQ(link->Error_Flag, c.error_flag);
        EXPECT_EQ(link->Block_Count, 1);
        auto frames = sim->Frames();
        // With the device's short budget a slow retry may be asked for once more.
        if (c.reply_budget_ms == Test_Reply_Budget_Ms)
            ASSERT_EQ(frames.size(), c.frames);
        else
            ASSERT_GE(frames.size(), c.frames);
        for (const auto &f : frames)
            EXPECT_EQ(f.text, "01010000030080");
        // A failed reply leaves nothing in the file; the good one all of the block.
        EXPECT_EQ(Read_All(link->Data_File_Name), As_String(sim->Read_Memory(1, 0x10000, 128)));
    }
}

// Two failed writes of a block, the first a lost acknowledgement, the second
// one without "O.K.": the same frame three times, then one advance.
TEST_F(Link_Fixture, WriteBlockIsRepeatedAfterALostAcknowledgement)
{
    Start(With_Faults({On_Frames(Fault_Kind::Drop, 2, 2), On_Frames(Fault_Kind::Corrupt, 3, 3)}));
    std::string bytes = Pattern(300, 2);
    link->Data_File_Name = dir.file("bank.bin");
    Write_All(link->Data_File_Name, bytes);
    uint32_t length = 0;
    link->Set_Ack_Budget_Ms(Tarm_SER::Default_Ack_Budget_Ms);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(link->Start_Write_Prog(1, length), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    // The lost acknowledgement was waited for over the whole budget.
    EXPECT_GE(std::chrono::steady_clock::now() - begin,
              std::chrono::milliseconds(Tarm_SER::Default_Ack_Budget_Ms));

    auto frames = sim->Frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].address, 0x24000u);
    EXPECT_EQ(frames[1].address, 0x24080u);
    EXPECT_EQ(frames[1].text.size() + 1, 273u);
    EXPECT_EQ(frames[2].text, frames[1].text);
    EXPECT_EQ(frames[3].text, frames[1].text);
    EXPECT_EQ(frames[4].address, 0x24100u);
    EXPECT_EQ(link->Block_Count, 3);
    EXPECT_EQ(link->Error_Flag, 1);
    EXPECT_EQ(link->Current_Address, 0x24180u);
    // Repeated blocks set the error flag, yet the write completed.
    Link_Result r = link->Result();
    EXPECT_EQ(r.end, Request_End::Completed);
    EXPECT_EQ(r.blocks, 3);
    EXPECT_EQ(r.total_blocks, 3);
    EXPECT_EQ(As_String(sim->Read_Memory(0, 0x24000, 384)), bytes + std::string(84, '\0'));
    EXPECT_EQ(sim->Counters().malformed, 0u);
}

// Acknowledgements of other shapes than the simulator's usual one: each is
// learned from the first and the following ones are taken as they match. In
// pieces, the timing is the machine's, so only the outcome is checked there:
// every block written and confirmed, whatever was repeated.
TEST_F(Link_Fixture, AcknowledgementsOfOtherShapesLoseNothing)
{
    struct Case {
        const char *name;
        std::string ack;
        std::vector<std::size_t> cuts;
        unsigned baud = 0;
    } cases[] = {
        {"the usual one", "\r\n>O.K.\r\n", {}},
        {"seven characters", "12>O.K.", {}},
        {"text after it", "\r\n>O.K.\r\nREADY\r\n>", {}},
        {"in pieces", "\r\n>O.K.\r\n", {2, 6}},
        {"a prompt after a pause", "\r\n>O.K.\r\n>", {9}},
        {"in pieces at 115200 baud", "\r\n>O.K.\r\n>", {5, 9}, 115200},
    };
    const std::string bytes = Pattern(1000, 4); // eight blocks
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sim_Options o;
        o.ack = c.ack;
        o.ack_cuts = c.cuts;
        o.ack_gap_ms = 2; // well inside the quiet interval
        o.baud = c.baud;
        link.reset();
        if (sim)
            sim->Stop();
        Start(o);
        link->Data_File_Name = dir.file("bank.bin");
        Write_All(link->Data_File_Name, bytes);
        uint32_t length = 0;
        ASSERT_EQ(link->Start_Write_Prog(1, length), Request_Started);
        ASSERT_TRUE(Wait_Idle());

        Link_Result r = link->Result();
        EXPECT_EQ(r.end, Request_End::Completed) << End_Cause(r);
        EXPECT_EQ(r.blocks, 8);
        EXPECT_EQ(As_String(sim->Read_Memory(0, 0x24000, 1024)), bytes + std::string(24, '\0'));
        EXPECT_EQ(sim->Counters().malformed, 0u);
        Tarm_SER::Ack_Counts acks = link->Acknowledgements();
        EXPECT_EQ(acks.at_once + acks.after_quiet, 8u);
        if (c.cuts.empty()) {
            EXPECT_EQ(link->Error_Flag, 0);
            EXPECT_EQ(sim->Counters().writes, 8u);
            EXPECT_EQ(acks.after_quiet, 1u); // the first, which taught the shape
        }
    }
}

// Keeps the link busy: every read reply is lost and the block asked for again.
TEST_F(Link_Fixture, RequestsWhileBusyAreRefusedAndChangeNothing)
{
    Start(With_Faults({Fault{Fault_Kind::Drop}}));
    link->Data_File_Name = dir.file("dump.bin");
    ASSERT_EQ(link->Start_Read_Prog(1, 1000), Request_Started);
    ASSERT_TRUE(sim->Wait_For_Frames(1, Link_Wait_Budget));

    std::string other = dir.file("other.bin");
    Write_All(other, "keep me");
    link->Data_File_Name = other;
    uint32_t length = 777;
    EXPECT_EQ(link->Start_Read_Protection(), Request_Busy);
    EXPECT_EQ(link->Start_Read_Prog(0, 0), Request_Busy);
    EXPECT_EQ(link->Start_Read_Ext(1, 0), Request_Busy);
    EXPECT_EQ(link->Start_Write_Prog(0, length), Request_Busy);
    EXPECT_EQ(link->Start_Write_Ext(0, length), Request_Busy);
    EXPECT_EQ(link->Start_Erase_Ext(), Request_Busy);

    EXPECT_EQ(length, 777u);
    EXPECT_EQ(Read_All(other), "keep me");
    EXPECT_EQ(link->Link_State, LS_READ);
    EXPECT_EQ(link->Mem_Type, 0);
    EXPECT_EQ(link->Start_Address, 0x24000u);
    EXPECT_EQ(link->End_Address, 0x24000u + 1000);
    EXPECT_EQ(link->Current_Address, 0x24000u);
    EXPECT_EQ(link->Protection_Value, 0);
    EXPECT_TRUE(File_Is_Open(dir.file("dump.bin")));

    EXPECT_EQ(link->Result().end, Request_End::Running);
    link->Stop_Transfer(Request_End::Stalled);
    EXPECT_EQ(link->Link_State, LS_IDLE);
    EXPECT_FALSE(File_Is_Open(dir.file("dump.bin")));
    EXPECT_EQ(link->Result().end, Request_End::Stalled);
    link->Stop_Transfer(); // once idle, the result stays
    EXPECT_EQ(link->Result().end, Request_End::Stalled);
    EXPECT_EQ(link->Start_Erase_Ext(), Request_Started);
    EXPECT_EQ(link->Result().end, Request_End::Running);
}

TEST_F(Link_Fixture, FilesThatCannotBeUsedAreRefused)
{
    Start();
    std::filesystem::create_directory(dir.file("folder"));
    Write_All(dir.file("bank.bin"), Pattern(16385));
    Write_All(dir.file("page.bin"), Pattern(65537));
    struct Case {
        const char *name;
        std::function<int(uint32_t &)> request;
        std::string file;
        int result;
    } cases[] = {
        {"read into a missing folder", [&](uint32_t &) { return link->Start_Read_Prog(0, 0); },
         dir.file("missing/dump.bin"), Request_File_Error},
        {"read into a folder", [&](uint32_t &) { return link->Start_Read_Ext(0, 0); }, dir.file("folder"),
         Request_File_Error},
        {"write of a missing file", [&](uint32_t &n) { return link->Start_Write_Prog(0, n); },
         dir.file("missing.sim"), Request_File_Error},
        {"write of a folder", [&](uint32_t &n) { return link->Start_Write_Ext(1, n); }, dir.file("folder"),
         Request_File_Error},
        {"file longer than its area", [&](uint32_t &n) { return link->Start_Write_Prog(1, n); },
         dir.file("bank.bin"), Request_Too_Long},
        {"file longer than its page", [&](uint32_t &n) { return link->Start_Write_Ext(0, n); },
         dir.file("page.bin"), Request_Too_Long},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        link->Data_File_Name = c.file;
        uint32_t length = 4242;
        EXPECT_EQ(c.request(length), c.result);
        EXPECT_EQ(length, 4242u);
        EXPECT_EQ(link->Link_State, LS_IDLE);
        EXPECT_NE(link->Last_Error().find(c.file), std::string::npos) << link->Last_Error();
        EXPECT_FALSE(File_Is_Open(c.file));
    }
    EXPECT_EQ(Read_All(dir.file("bank.bin")), Pattern(16385));
    EXPECT_THROW(link->Start_Read_Prog(3, 0), std::invalid_argument);
    uint32_t unused = 0;
    EXPECT_THROW(link->Start_Write_Ext(2, unused), std::invalid_argument);

    // Nothing went on the line, and the link still serves.
    ASSERT_EQ(link->Start_Read_Protection(), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    EXPECT_EQ(sim->Counters().frames, 1u);
    EXPECT_EQ(link->Protection_Value, static_cast<int32_t>(Expected_Protection));
}

TEST_F(Link_Fixture, StopTransferInTheMiddleOfAReadClosesTheFile)
{
    Start(With_Faults({On_Frames(Fault_Kind::Drop, 3, UINT64_MAX)}));
    std::string content = Pattern(65536, 4);
    sim->Write_Memory(1, 0, std::vector<uint8_t>(content.begin(), content.end()));
    std::string dump = dir.file("dump.bin");
    link->Data_File_Name = dump;
    ASSERT_EQ(link->Start_Read_Ext(0, 0), Request_Started);
    ASSERT_TRUE(sim->Wait_For_Frames(3, Link_Wait_Budget)); // the link waits for the third reply

    link->Stop_Transfer();
    EXPECT_EQ(link->Link_State, LS_IDLE);
    EXPECT_FALSE(File_Is_Open(dump));
    EXPECT_EQ(Read_All(dump), content.substr(0, 256));
    Link_Result stopped = link->Result();
    EXPECT_EQ(stopped.end, Request_End::Cancelled);
    EXPECT_EQ(stopped.blocks, 2);
    EXPECT_EQ(stopped.address, 0x100u);

    // The next request is served in full and gets nothing of the old one.
    sim->Set_Faults({});
    std::string next = dir.file("next.bin");
    link->Data_File_Name = next;
    ASSERT_EQ(link->Start_Read_Ext(0, 1000), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    EXPECT_EQ(link->Error_Flag, 0);
    EXPECT_EQ(link->Block_Count, 8);
    EXPECT_EQ(link->Result().end, Request_End::Completed);
    EXPECT_EQ(Read_All(next), content.substr(0, 1024));
    EXPECT_EQ(Read_All(dump), content.substr(0, 256));
}

// The progress window's cancel: Link_State set to idle directly while the
// link waits for an acknowledgement, and a new request at once.
TEST_F(Link_Fixture, CancelWhileWaitingForAnAcknowledgement)
{
    Start(With_Faults({On_Frames(Fault_Kind::Drop, 2, 2)}));
    std::string firmware = dir.file("fw.sim");
    Write_All(firmware, Pattern(4096, 6));
    link->Data_File_Name = firmware;
    uint32_t length = 0;
    ASSERT_EQ(link->Start_Write_Prog(0, length), Request_Started);
    ASSERT_TRUE(sim->Wait_For_Frames(2, Link_Wait_Budget));

    link->Link_State = LS_IDLE;
    std::string dump = dir.file("dump.bin");
    link->Data_File_Name = dump;
    ASSERT_EQ(link->Start_Read_Ext(1, 200), Request_Started);
    // Served long before the lost acknowledgement's budget would have run out.
    ASSERT_TRUE(Wait_Idle(std::chrono::milliseconds(Test_Ack_Budget_Ms / 2)));
    EXPECT_EQ(link->Error_Flag, 0); // the dropped write block is not this request's failure
    EXPECT_EQ(link->Block_Count, 2);
    EXPECT_EQ(Read_All(dump), As_String(sim->Read_Memory(1, 0x10000, 256)));
    EXPECT_FALSE(File_Is_Open(firmware));
    EXPECT_FALSE(File_Is_Open(dump));
    // The cancelled write went no further than its second block.
    auto frames = sim->Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].command, Boot_Wire::CMD_WRITE);
    EXPECT_EQ(frames[2].command, Boot_Wire::CMD_READ);
    EXPECT_EQ(sim->Read_Memory(0, 0x4100, 1)[0], 0xFF);
}

// A cancel by Link_State alone leaves the file to the link, which closes it.
TEST_F(Link_Fixture, CancelledFileIsClosedByTheLink)
{
    Start(With_Faults({Fault{Fault_Kind::Drop}}));
    std::string dump = dir.file("dump.bin");
    link->Data_File_Name = dump;
    ASSERT_EQ(link->Start_Read_Prog(0, 0), Request_Started);
    ASSERT_TRUE(sim->Wait_For_Frames(1, Link_Wait_Budget));
    link->Link_State = LS_IDLE;
    EXPECT_EQ(link->Result().end, Request_End::Cancelled);
    EXPECT_TRUE(Wait_Until([&] { return !File_Is_Open(dump); }));
    EXPECT_EQ(Read_All(dump), "");
    EXPECT_EQ(link->Result().end, Request_End::Cancelled);
}

TEST_F(Link_Fixture, PortThatCannotBeOpenedFailsEachRequestCleanly)
{
    Start_Link(dir.file("no-such-port"));
    EXPECT_EQ(link->Port_Open, 0);
    EXPECT_NE(link->Last_Error().find("Error accessing specified device"), std::string::npos)
        << link->Last_Error();

    const std::string open_error = link->Last_Error();
    EXPECT_NE(open_error.find("No such file or directory"), std::string::npos) << open_error;

    ASSERT_EQ(link->Start_Read_Protection(), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    EXPECT_EQ(link->Protection_Value, -1); // never taken for a device's answer
    EXPECT_EQ(link->Error_Flag, 1);
    // The reason stays the port's, not that of a write to a port that is not there.
    EXPECT_EQ(link->Last_Error(), open_error);
    Link_Result r = link->Result();
    EXPECT_EQ(r.end, Request_End::Port_Not_Open);
    EXPECT_EQ(r.cause.operation, "open");
    EXPECT_EQ(r.cause.code, ENOENT);
    EXPECT_NE(r.cause.Words().find("No such file or directory"), std::string::npos) << r.cause.Words();

    std::string dump = dir.file("dump.bin");
    link->Data_File_Name = dump;
    ASSERT_EQ(link->Start_Read_Prog(0, 0), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    EXPECT_EQ(link->Error_Flag, 1);
    EXPECT_FALSE(File_Is_Open(dump));
    EXPECT_EQ(link->Start_Erase_Ext(), Request_Started); // still served, not refused as busy
    ASSERT_TRUE(Wait_Idle());
}

// The far end of the line closes while the link waits for a reply. A line
// that hung up keeps reporting input that is not there; the link must end the
// request at once, not wait out (or spin through) the reply budget.
TEST_F(Link_Fixture, DeviceGoneInTheMiddleOfATransfer)
{
    struct Case {
        const char *name;
        bool write;
    } cases[] = {{"waiting for a read reply", false}, {"waiting for an acknowledgement", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(With_Faults({On_Frames(Fault_Kind::Drop, 5, 5)}));
        constexpr int Ten_Minutes_Ms = 600000; // far beyond the wait below
        link->Set_Reply_Budget_Ms(Ten_Minutes_Ms);
        link->Set_Ack_Budget_Ms(Ten_Minutes_Ms);
        std::string file = dir.file("data.bin");
        link->Data_File_Name = file;
        if (c.write) {
            Write_All(file, Pattern(65536));
            uint32_t length = 0;
            ASSERT_EQ(link->Start_Write_Ext(1, length), Request_Started);
        } else {
            ASSERT_EQ(link->Start_Read_Ext(1, 0), Request_Started);
        }
        ASSERT_TRUE(sim->Wait_For_Frames(5, Link_Wait_Budget)); // the fifth goes unanswered
        sim->Stop();

        ASSERT_TRUE(Wait_Idle());
        EXPECT_EQ(link->Error_Flag, 1);
        EXPECT_NE(link->Last_Error().find("hung up"), std::string::npos) << link->Last_Error();
        EXPECT_FALSE(File_Is_Open(file));
        EXPECT_EQ(link->Block_Count, 4);
        Link_Result r = link->Result();
        EXPECT_EQ(r.end, Request_End::Line_Lost);
        EXPECT_EQ(r.blocks, 4);
        EXPECT_EQ(r.total_blocks, 512);
        EXPECT_EQ(r.address, 0x10000u + 4 * 128);

        ASSERT_EQ(link->Start_Read_Protection(), Request_Started);
        ASSERT_TRUE(Wait_Idle());
        EXPECT_EQ(link->Error_Flag, 1);
        link.reset();
        sim.reset();
    }
}

double Process_Cpu_Seconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(Link_Fixture, IdleLinkSleeps)
{
    Start();
    ASSERT_EQ(link->Start_Read_Protection(), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    double before = Process_Cpu_Seconds();
    std::this_thread::sleep_for(1500ms);
    // A link that polled its state in a loop would burn a good part of a core.
    EXPECT_LT(Process_Cpu_Seconds() - before, 0.15);
}

} // namespace
