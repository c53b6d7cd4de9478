// The link on a scripted byte port: replies in pieces, without end, behind
// garbage, a port that fails in the middle of a block, waits that end early.
// No pseudo-terminal and no clock of the test's own: each exchange is played
// as written.
#include "LinkControl.h"
#include "ScriptedPort.h"
#include "TempDir.h"
#include "arm_usb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace
{

using Step = Script_Step;
using Answer = std::vector<Script_Step>;

// A generous bound on the link's own wait; the scripts never reach it.
constexpr int Long_Budget_Ms = 120000;

// 128 bytes where byte i is i * 13 + seed, truncated to a char; different seeds give different
// blocks.
std::string Block_Bytes(int seed)
{
    std::string s(128, '\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i * 13 + seed);
    return s;
}

// The device's read reply: two upper-case hexadecimal characters a byte, then
// the exclusive-or of the bytes (the test's own copy of the wire format).
std::string Read_Reply_Of(const std::string &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string reply;
    unsigned sum = 0;
    for (unsigned char b : bytes) {
        reply += hex[b >> 4];
        reply += hex[b & 0xF];
        // For bytes 12 34 56 78 the reply would be "12345678" followed by the checksum digits
        // "08".
        sum ^= b;
    }
    reply += hex[sum >> 4];
    reply += hex[sum & 0xF];
    return reply;
}

// Nine characters with "O.K." at indices 3 to 6, the position Is_Acknowledgement requires.
constexpr const char *Ack = "\r\n>O.K.\r\n";

// Owns the link under test, which takes ownership of the scripted port. The raw port pointer stays
// usable for reading frames and setting open_error for as long as the link holds the port.
struct Scripted_Link {
    explicit Scripted_Link(std::vector<Answer> answers)
    {
        // The pointer is taken before the unique_ptr is moved into the link, because afterwards
        // owned is empty.
        auto owned = std::make_unique<Scripted_Port>(std::move(answers));
        port = owned.get();
        link = std::make_unique<Tarm_SER>(std::move(owned));
        // COM7 appears in the error text that ReadReplyFaults checks.
        link->Port_Name = "COM7";
        link->Set_Reply_Budget_Ms(Long_Budget_Ms);
        link->Set_Ack_Budget_Ms(Long_Budget_Ms);
    }
    void Start()
    {
        link->Start();
        // Either outcome of the open ends the wait: Port_Open becomes 1, or Last_Error records why
        // the open failed.
        Wait([&] { return link->Port_Open == 1 || !link->Last_Error().empty(); });
    }
    // The link runs on its own thread; the test yields to it until it is done.
    template <typename Condition> static void Wait(Condition done)
    {
        // Yields until done() holds or the deadline passes, then asserts done(), so a link that
        // never gets there fails the test instead of spinning forever.
        const Deadline bound{std::chrono::milliseconds(Long_Budget_Ms)};
        while (!done() && !bound.expired())
            std::this_thread::yield();
        ASSERT_TRUE(done());
    }
    void Wait_Idle()
    {
        Wait([&] { return link->Link_State == LS_IDLE; });
    }

    Scripted_Port *port;
    std::unique_ptr<Tarm_SER> link;
};

const std::string Block = Block_Bytes(3);
const std::string Reply = Read_Reply_Of(Block);
// Memory type 01, address 010000, command 03 (read) and length 0080, in the layout that
// Command_Frame uses.
const std::string Read_Frame = "01010000030080\r"; // one block of Ext_Var

// answers holds one script per frame the port receives, in order. A second script is played only
// if the link sends the frame again.
struct Fault_Case {
    const char *name;
    std::vector<Answer> answers;
    Request_End end;
    // Error_Flag expected after the request: 1 in every case here where a block failed or had to
    // be sent again.
    uint8_t error_flag;
    std::size_t frames; // a failed block is asked for again
    int32_t blocks;
    int cause_code = 0; // errno the result carries
};

TEST(LinkOnScriptedPort, ReadReplyFaults)
{
    const Answer good{{Step::Bytes, Reply}};
    // Noise with no upper-case hexadecimal digits is skipped, and so are waits that bring nothing,
    // so those cases complete on one frame. A leading "0F" or a reply that never ends spoils the
    // block, so it is asked for again and the second script completes it: 2 frames, Error_Flag 1.
    // EIO ends the request as Line_Lost and other errors as Port_Failed, with no block stored.
    const Fault_Case cases[] = {
        {"reply in pieces",
         {{{Step::Bytes, Reply.substr(0, 5)},
           {Step::Wake},
           {Step::Bytes, Reply.substr(5, 200)},
           {Step::Wake},
           {Step::Bytes, Reply.substr(205)}}},
         Request_End::Completed,
         0,
         1,
         1},
        {"line noise before the reply",
         {{{Step::Bytes, "\r\n>\x7f?"}, {Step::Wake}, {Step::Bytes, Reply}}},
         Request_End::Completed,
         0,
         1,
         1},
        {"hexadecimal garbage before the reply",
         {{{Step::Bytes, "0F"}, {Step::Wake}, {Step::Bytes, Reply}}, good},
         Request_End::Completed,
         1,
         2,
         1},
        {"reply that never ends", {{{Step::Endless, Reply}}, good}, Request_End::Completed, 1, 2, 1},
        {"waits that end early or bring nothing",
         {{{Step::Early_Timeout}, {Step::Wake}, {Step::Early_Timeout}, {Step::Wake}, {Step::Bytes, Reply}}},
         Request_End::Completed,
         0,
         1,
         1},
        {"EIO in the middle of the block",
         {{{Step::Bytes, Reply.substr(0, 100)}, {Step::Wake}, {Step::Fail, "", EIO}}},
         Request_End::Line_Lost,
         1,
         1,
         0,
         EIO},
        {"another port failure in the middle of the block",
         {{{Step::Bytes, Reply.substr(0, 100)}, {Step::Wake}, {Step::Fail, "", EBADF}}},
         Request_End::Port_Failed,
         1,
         1,
         0,
         EBADF},
    };
    for (const Fault_Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Scripted_Link s(c.answers);
        s.Start();
        s.link->Data_File_Name = dir.file("block.bin");
        // Every frame the port receives must equal Read_Frame, one per try, as checked below.
        ASSERT_EQ(s.link->Start_Read_Ext(1, 1), Request_Started);
        s.Wait_Idle();

        Link_Result r = s.link->Result();
        EXPECT_EQ(r.end, c.end) << End_Cause(r);
        EXPECT_EQ(s.link->Error_Flag, c.error_flag);
        EXPECT_EQ(r.blocks, c.blocks);
        EXPECT_EQ(s.port->Frames(), std::vector<std::string>(c.frames, Read_Frame));
        // The block reaches the file only when its reply decoded; after a port failure the file is
        // empty.
        EXPECT_EQ(Read_All(dir.file("block.bin")), c.blocks ? Block : "");
        if (c.cause_code) {
            // The port's failure reaches the result whole: what, which errno, where.
            EXPECT_EQ(r.cause.operation, "read");
            EXPECT_EQ(r.cause.code, c.cause_code);
            // The result names the address of the block that was in flight, 0x10000, the start of
            // the read.
            EXPECT_EQ(r.address, 0x10000u);
            EXPECT_NE(s.link->Last_Error().find("Serial port COM7: Read error (" +
                                                std::string(std::strerror(c.cause_code))),
                      std::string::npos)
                << s.link->Last_Error();
        }
    }
}

// The same script faults for a one-block write, where the link waits for an acknowledgement
// instead of a read reply.
TEST(LinkOnScriptedPort, AcknowledgementFaults)
{
    const Fault_Case cases[] = {
        {"acknowledgement in pieces",
         {{{Step::Bytes, "\r\n>O."}, {Step::Wake}, {Step::Bytes, "K.\r\n"}}},
         Request_End::Completed,
         0,
         1,
         1},
        {"waits that end early or bring nothing",
         {{{Step::Early_Timeout}, {Step::Wake}, {Step::Early_Timeout}, {Step::Bytes, Ack}}},
         Request_End::Completed,
         0,
         1,
         1},
        {"EIO before the acknowledgement",
         {{{Step::Wake}, {Step::Fail, "", EIO}}},
         Request_End::Line_Lost,
         1,
         1,
         0,
         EIO},
    };
    for (const Fault_Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // 100 bytes: one block, padded with zeros (128 would make two).
        Write_All(dir.file("block.bin"), Block.substr(0, 100));
        Scripted_Link s(c.answers);
        s.Start();
        s.link->Data_File_Name = dir.file("block.bin");
        uint32_t length = 0;
        ASSERT_EQ(s.link->Start_Write_Ext(1, length), Request_Started);
        s.Wait_Idle();

        Link_Result r = s.link->Result();
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(s.link->Error_Flag, c.error_flag);
        EXPECT_EQ(r.blocks, c.blocks);
        ASSERT_EQ(s.port->Frames().size(), c.frames);
        // A write frame's body has the layout of a read reply: the 100 bytes and 28 zero bytes as
        // digits, then their checksum.
        EXPECT_EQ(s.port->Frames()[0],
                  "01010000020080" + Read_Reply_Of(Block.substr(0, 100) + std::string(28, '\0')) + "\r");
        if (c.cause_code) {
            EXPECT_EQ(r.cause.code, c.cause_code);
            EXPECT_EQ(r.address, 0x10000u);
        }
    }
}

// The device's acknowledgement is learned from the first one, taken after the
// line was quiet; later ones that match it are taken the moment they are
// complete, anything else is again left to the quiet rule. Three blocks, an
// answer script for each frame.
TEST(LinkOnScriptedPort, AcknowledgementsAreTakenAsSoonAsTheyMatchTheLearnedOne)
{
    // The same nine-character length as Ack, but without "O.K." at indices 3 to 6.
    const std::string nak = "\r\n>NAK!\r\n";
    const std::string prompt = std::string(Ack) + ">"; // ten characters
    struct Case {
        const char *name;
        std::vector<Answer> answers;
        uint64_t at_once;
        uint64_t after_quiet;
        // at_once counts acknowledgements taken as soon as they matched the learned one;
        // after_quiet counts those taken only after the line fell quiet.
        std::vector<int> blocks_sent; // the block each frame carried, in order
    } cases[] = {
        {"the same acknowledgement each time",
         {{{Step::Bytes, Ack}}, {{Step::Bytes, Ack}}, {{Step::Bytes, Ack}}},
         2,
         1,
         {0, 1, 2}},
        {"later ones in pieces",
         {{{Step::Bytes, Ack}},
          {{Step::Bytes, "\r\n>O."}, {Step::Wake}, {Step::Bytes, "K.\r\n"}},
          {{Step::Bytes, "\r\n>O.K.\r"}, {Step::Wake}, {Step::Bytes, "\n"}}},
         2,
         1,
         {0, 1, 2}},
        {"seven characters",
         {{{Step::Bytes, "12>O.K."}}, {{Step::Bytes, "12>O.K."}}, {{Step::Bytes, "12>O.K."}}},
         2,
         1,
         {0, 1, 2}},
        {"first three characters vary",
         {{{Step::Bytes, Ack}},
          {{Step::Bytes, "ab>O.K.\r\n"}},
          {{Step::Bytes, std::string("\0\0\0O.K.\r\n", 9)}}},
         2,
         1,
         {0, 1, 2}},
        {"text after it each time, learned with it",
         {{{Step::Bytes, Ack}, {Step::Wake}, {Step::Bytes, ">"}},
          {{Step::Bytes, Ack}, {Step::Wake}, {Step::Bytes, ">"}},
          {{Step::Bytes, prompt}}},
         2,
         1,
         {0, 1, 2}},
        {"another length is left to the quiet rule",
         {{{Step::Bytes, Ack}}, {{Step::Bytes, prompt}}, {{Step::Bytes, Ack}}},
         0,
         3,
         {0, 1, 2}},
        {"a refusal of the learned length is a failure",
         {{{Step::Bytes, Ack}}, {{Step::Bytes, nak}}, {{Step::Bytes, Ack}}, {{Step::Bytes, Ack}}},
         2,
         1,
         {0, 1, 1, 2}},
        {"a late character before the next one costs a repetition",
         {{{Step::Bytes, Ack}},
          {{Step::Bytes, Ack}},
          {{Step::Bytes, ">" + std::string(Ack)}},
          {{Step::Bytes, Ack}}},
         2,
         1,
         {0, 1, 2, 2}},
    };
    // 128 + 128 + 44 = 300 bytes, so the third block is padded with 84 zeros.
    const std::string data = Block_Bytes(5) + Block_Bytes(6) + Block_Bytes(7).substr(0, 44); // three blocks
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Write_All(dir.file("image.bin"), data);
        Scripted_Link s(c.answers);
        s.Start();
        s.link->Data_File_Name = dir.file("image.bin");
        uint32_t length = 0;
        ASSERT_EQ(s.link->Start_Write_Ext(1, length), Request_Started);
        s.Wait_Idle();

        Link_Result r = s.link->Result();
        EXPECT_EQ(r.end, Request_End::Completed) << End_Cause(r);
        EXPECT_EQ(r.blocks, 3);
        // Error_Flag is 1 exactly when some block was sent twice.
        EXPECT_EQ(s.link->Error_Flag, c.blocks_sent.size() > 3 ? 1 : 0);
        std::vector<std::string> expected;
        const std::string padded = data + std::string(3 * 128 - data.size(), '\0');
        for (int block : c.blocks_sent) {
            char header[16];
            // 16 characters hold the 14 header digits and the terminating NUL; block k's address
            // is 0x10000 + 128k.
            std::snprintf(header, sizeof header, "01%06X020080", 0x10000 + 128 * block);
            expected.push_back(header + Read_Reply_Of(padded.substr(128 * block, 128)) + "\r");
        }
        EXPECT_EQ(s.port->Frames(), expected);
        Tarm_SER::Ack_Counts acks = s.link->Acknowledgements();
        EXPECT_EQ(acks.at_once, c.at_once);
        EXPECT_EQ(acks.after_quiet, c.after_quiet);
    }
}

// A reply that never comes ends the read at the budget, and the block is asked
// for again; the cancel ends the wait without one.
TEST(LinkOnScriptedPort, SilenceEndsAtTheBudgetAndACancelEndsTheWait)
{
    {
        TempDir dir;
        // The first frame gets no answer at all; the repeated frame gets the reply.
        Scripted_Link s({{}, {{Step::Bytes, Reply}}});
        // With a zero budget the silent wait ends at once, so the block is sent again without the
        // long wait.
        s.link->Set_Reply_Budget_Ms(0);
        s.Start();
        s.link->Data_File_Name = dir.file("block.bin");
        ASSERT_EQ(s.link->Start_Read_Ext(1, 1), Request_Started);
        s.Wait_Idle();
        EXPECT_EQ(s.link->Result().end, Request_End::Completed);
        EXPECT_EQ(s.link->Error_Flag, 1);
        EXPECT_EQ(s.port->Frames().size(), 2u);
        EXPECT_EQ(Read_All(dir.file("block.bin")), Block);
    }
    {
        TempDir dir;
        Scripted_Link s({});
        s.Start();
        s.link->Data_File_Name = dir.file("dump.bin");
        ASSERT_EQ(s.link->Start_Read_Ext(1, 0), Request_Started);
        // Waits until the read's first frame has gone out, so the cancel meets a wait in progress.
        Scripted_Link::Wait([&] { return s.port->Frames().size() == 1; });
        s.link->Stop_Transfer();
        // A new request is served at once: the old wait saw the cancel.
        s.link->Set_Ack_Budget_Ms(0);
        ASSERT_EQ(s.link->Start_Erase_Ext(), Request_Started);
        s.Wait_Idle();
        EXPECT_EQ(s.link->Result().end, Request_End::No_Answer);
        // Two frames: the cancelled read's single frame and the erase frame.
        EXPECT_EQ(s.port->Frames().size(), 2u);
    }
}

TEST(LinkOnScriptedPort, PortThatCannotBeOpenedGivesItsCauseToEveryRequest)
{
    Scripted_Link s({});
    // The open fails with ENOENT, so Start returns with Port_Open 0 and an error recorded.
    s.port->open_error = ENOENT;
    s.Start();
    EXPECT_EQ(s.link->Port_Open, 0);
    ASSERT_EQ(s.link->Start_Read_Protection(), Request_Started);
    s.Wait_Idle();
    Link_Result r = s.link->Result();
    EXPECT_EQ(r.end, Request_End::Port_Not_Open);
    EXPECT_EQ(r.cause.operation, "open");
    EXPECT_EQ(r.cause.code, ENOENT);
    EXPECT_EQ(r.cause.Words(), "Error accessing specified device (No such file or directory, error 2)");
    // No frame is written to a port that never opened.
    EXPECT_TRUE(s.port->Frames().empty());
}

} // namespace
