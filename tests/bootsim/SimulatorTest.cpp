/*
 * Tests of Boot_Simulator served over a pseudo-terminal. The fixture starts a simulator with the
 * given options and opens its pty with Pty_Peer, and on teardown it closes the peer before
 * stopping the simulator. Each test sends frame text written by hand or built by the updater's own
 * frame functions, and compares the replies with Reply_For, Ack and Nak. Memory, counters and the
 * frame log are checked through the simulator's accessors. Faults, data changes, baud pacing,
 * hang-up, a stop during a delayed reply, saving memory and serving a given terminal are each
 * covered.
 */
#include "BootFrame.h"
#include "BootSimulator.h"
#include "MemoryMap.h"
#include "PtyPeer.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace
{

using namespace bootsim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string Ack(Ack_Reply);
const std::string Nak(Nak_Reply);

std::string Bytes(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

// Bytes seed, seed+3, seed+6 and so on, keeping the low 8 bits, so neighbouring bytes always
// differ.
std::string Pattern_Block(int seed)
{
    std::string b(128, '\0');
    for (int i = 0; i < 128; ++i)
        b[i] = static_cast<char>(seed + 3 * i);
    return b;
}

std::string Write_Frame_Text(const std::string &header, const std::string &block)
{
    // 14 header characters, 256 data digits, 2 checksum digits and the carriage return that ends a
    // frame, 273 in all.
    return header + Reply_For(block) + "\r";
}

struct Sim_Fixture : ::testing::Test {
    void Start(Sim_Options options = {})
    {
        sim = std::make_unique<Boot_Simulator>(std::move(options));
        path = sim->Start_Pty();
        peer = std::make_unique<Pty_Peer>(path);
    }
    void TearDown() override
    {
        peer.reset();
        // Tests that never call Start leave sim null.
        if (sim)
            sim->Stop();
    }
    std::unique_ptr<Boot_Simulator> sim;
    std::unique_ptr<Pty_Peer> peer;
    std::string path;
};

TEST_F(Sim_Fixture, ProtectionReadAnswersTheProtectionBlock)
{
    Start();
    // Start_Pty returns the /dev/pts/ path of the pty end that the peer opens.
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    std::string block(128, '\xFF');
    block[0] = static_cast<char>(Expected_Protection >> 24);
    block[1] = static_cast<char>(Expected_Protection >> 16);
    block[2] = static_cast<char>(Expected_Protection >> 8);
    block[3] = static_cast<char>(Expected_Protection);
    // 258 is the 256 data digits plus 2 checksum digits of a 128-byte block.
    std::string reply = peer->Exchange("0003F000030080\r", 258);
    EXPECT_EQ(reply, Reply_For(block));
    EXPECT_EQ(reply.substr(0, 8), "40915C3A");
    EXPECT_EQ(peer->Receive(1, 100ms), ""); // exactly 258 characters, nothing after them
}

TEST_F(Sim_Fixture, WriteIsAcknowledgedAndReadBack)
{
    Start();
    std::string block = Pattern_Block(7);
    // Exchange waits for exactly Ack.size() characters, the length of the acknowledgement.
    std::string ack = peer->Exchange(Write_Frame_Text("00004080020080", block), Ack.size());
    EXPECT_EQ(ack, Ack);
    EXPECT_TRUE(Is_Acknowledgement(ack));
    EXPECT_EQ(Bytes(sim->Read_Memory(0, 0x4080, 128)), block);
    // 0x4000 and 0x4100 are the bytes just outside the 128-byte block at 0x4080.
    EXPECT_EQ(sim->Read_Memory(0, 0x4000, 1)[0], 0xFF); // neighbours untouched
    EXPECT_EQ(sim->Read_Memory(0, 0x4100, 1)[0], 0xFF);
    EXPECT_EQ(peer->Exchange("00004080030080\r", 258), Reply_For(block));

    ASSERT_EQ(peer->Exchange(Write_Frame_Text("01010000020080", block), Ack.size()), Ack);
    EXPECT_EQ(Bytes(sim->Read_Memory(1, 0x10000, 128)), block);

    Sim_Counters c = sim->Counters();
    EXPECT_EQ(c.frames, 3u);
    EXPECT_EQ(c.writes, 2u);
    EXPECT_EQ(c.reads, 1u);
    EXPECT_EQ(c.malformed, 0u);
    std::vector<Frame_Record> log = sim->Frames();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].address, 0x4080u);
    EXPECT_EQ(log[0].command, 2);
    // 272 is the frame without its carriage return.
    EXPECT_EQ(log[0].text.size(), 272u);
    EXPECT_EQ(log[2].mem_type, 1);
}

TEST_F(Sim_Fixture, FramesOfTheUpdaterBuilderAreAccepted)
{
    Start();
    Block_Data data;
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0xF0 ^ i);
    // Frames from the updater's own Write_Frame and Command_Frame must parse without fault.
    std::string f = Write_Frame(Boot_Wire::MEM_PROG, Prog_Project.first, data.data(), data.size());
    EXPECT_TRUE(Is_Acknowledgement(peer->Exchange(f, Ack.size())));
    Read_Reply r = Decode_Read_Reply(peer->Exchange(
        Command_Frame(Boot_Wire::MEM_PROG, Prog_Project.first, 128, Boot_Wire::CMD_READ), 258));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data, data);
    EXPECT_TRUE(Is_Acknowledgement(
        peer->Exchange(Command_Frame(Boot_Wire::MEM_EXT, 0, 0, Boot_Wire::CMD_ERASE), Ack.size())));
    EXPECT_EQ(sim->Counters().malformed, 0u);
}

TEST_F(Sim_Fixture, EraseClearsExternalMemoryOnly)
{
    Start();
    sim->Write_Memory(1, 0x1234, {1, 2, 3});
    sim->Write_Memory(0, 0x4000, {9});
    // Memory 1, address 0, command 04, length 0: the only erase the parser accepts; program memory
    // keeps its 9.
    EXPECT_EQ(peer->Exchange("01000000040000\r", Ack.size()), Ack);
    EXPECT_EQ(sim->Read_Memory(1, 0x1234, 3), std::vector<uint8_t>(3, 0xFF));
    EXPECT_EQ(sim->Read_Memory(0, 0x4000, 1), std::vector<uint8_t>{9});
    EXPECT_EQ(sim->Counters().erases, 1u);
}

TEST_F(Sim_Fixture, MalformedFramesAreRejectedAndCounted)
{
    Start();
    std::string block = Pattern_Block(1);
    std::string bad_sum = Write_Frame_Text("00004000020080", block);
    // Index 270 is the first checksum digit (14 + 256), flipped between 0 and 1 so that the sum no
    // longer matches.
    bad_sum[270] = bad_sum[270] == '0' ? '1' : '0';
    std::string lower = Write_Frame_Text("00004000020080", std::string(128, '\xAB'));
    for (char &c : lower)
        c = static_cast<char>(std::tolower(c));
    const std::string frames[] = {
        "0003F00003008\r",                         // length
        lower,                                     // lower case
        "0003F000070080\r",                        // command
        bad_sum,                                   // checksum
        "00004040030080\r",                        // not on a block boundary
        "0103FF80030080\r",                        // beyond external memory
        Write_Frame_Text("00003F80020080", block), // boot loader: refused
        Write_Frame_Text("0003F000020080", block), // protection block: refused
    };
    for (const std::string &f : frames)
        EXPECT_EQ(peer->Exchange(f, Nak.size()), Nak) << f.substr(0, 14);
    Sim_Counters c = sim->Counters();
    EXPECT_EQ(c.frames, 8u);
    // Not on a block boundary and beyond external memory both count as bad_address, so malformed
    // counts parser and address faults together (1+1+1+1+2 = 6). The two refused writes are
    // counted apart.
    EXPECT_EQ(c.malformed, 6u);
    EXPECT_EQ(c.bad_length, 1u);
    EXPECT_EQ(c.bad_character, 1u);
    EXPECT_EQ(c.bad_field, 1u);
    EXPECT_EQ(c.bad_checksum, 1u);
    EXPECT_EQ(c.bad_address, 2u);
    EXPECT_EQ(c.refused_writes, 2u);
    EXPECT_EQ(c.writes, 0u);
    EXPECT_EQ(sim->Read_Memory(0, 0x4000, 1)[0], 0xFF);
    EXPECT_EQ(sim->Protection(), Expected_Protection);
    // Index 3 is the fourth frame sent, the one with the bad checksum.
    EXPECT_EQ(sim->Frames()[3].fault, Frame_Fault::Bad_Checksum);
}

TEST_F(Sim_Fixture, CharactersWithoutCarriageReturnAreDroppedAfterSilence)
{
    Start();
    // A partial frame without a carriage return; after twice Frame_Gap of silence it is discarded
    // and is not counted as a frame.
    peer->Send("0003F0");
    std::this_thread::sleep_for(Boot_Simulator::Frame_Gap * 2);
    EXPECT_EQ(peer->Exchange("0003F000030080\r", 258).size(), 258u);
    Sim_Counters c = sim->Counters();
    EXPECT_EQ(c.unterminated, 1u);
    EXPECT_EQ(c.frames, 1u);
    EXPECT_EQ(c.malformed, 0u);
}

TEST_F(Sim_Fixture, InjectedFaults)
{
    Start();
    std::string block = Pattern_Block(5);
    sim->Write_Memory(0, 0x4000, std::vector<uint8_t>(block.begin(), block.end()));
    const std::string read = "00004000030080\r";
    const std::string good = Reply_For(block);
    const std::string write = Write_Frame_Text("00004000020080", block);

    // Frame 1 gets no reply: the first thing to arrive is frame 2's.
    sim->Set_Faults({Parse_Fault(Fault_Kind::Drop, "1")});
    // Send only, since this reply is dropped; the following Exchange receives the second frame's
    // reply.
    peer->Send(read);
    EXPECT_EQ(peer->Exchange(read, 258), good);
    EXPECT_EQ(sim->Counters().replies_dropped, 1u);

    // After the reset, fault ranges count from frame 1 again, as the next faults show.
    sim->Reset_Counters();
    sim->Set_Faults({Parse_Fault(Fault_Kind::Corrupt, "1-2")});
    std::string bad = peer->Exchange(read, 258);
    EXPECT_EQ(bad.substr(0, 256), good.substr(0, 256));
    // Only the two checksum digits differ.
    EXPECT_NE(bad.substr(256), good.substr(256));
    EXPECT_FALSE(Decode_Read_Reply(bad).ok);
    std::string nak = peer->Exchange(write, Ack.size());
    EXPECT_FALSE(Is_Acknowledgement(nak)) << nak;
    EXPECT_TRUE(Is_Acknowledgement(peer->Exchange(write, Ack.size()))); // frame 3: clean again

    sim->Reset_Counters();
    sim->Set_Faults({Parse_Fault(Fault_Kind::Lower_Case, "1"), Parse_Fault(Fault_Kind::Line_Breaks, "2"),
                     Parse_Fault(Fault_Kind::Extra, "3:XYZ")});
    std::string lower = good;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(peer->Exchange(read, 258), lower);
    // 264 is 258 plus three carriage return and line feed pairs, one after every 64 characters.
    std::string broken = peer->Exchange(read, 264);
    EXPECT_EQ(broken, good.substr(0, 64) + "\r\n" + good.substr(64, 64) + "\r\n" + good.substr(128, 64) +
                          "\r\n" + good.substr(192));
    // 261 is 258 plus the three extra characters.
    EXPECT_EQ(peer->Exchange(read, 261), good + "XYZ");
    EXPECT_EQ(sim->Counters().faults_injected, 3u);
}

// An unplugged device: the frame that hangs up is not carried out, and the
// updater's end of the line reports the hang-up.
TEST_F(Sim_Fixture, HangUpClosesTheLineAtItsFrame)
{
    Sim_Options o;
    o.faults.push_back(Parse_Fault(Fault_Kind::Hang_Up, "2"));
    Start(o);
    // A second open of the pty path, used only to see the hang-up as POLLHUP.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string block = Pattern_Block(9);
    EXPECT_EQ(peer->Exchange(Write_Frame_Text("00004000020080", block), Ack.size()), Ack);
    // Frame 2 hangs up, so it is not carried out and no reply comes.
    peer->Send(Write_Frame_Text("00004080020080", block));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    ::close(fd);
    EXPECT_EQ(peer->Receive(1, 200ms), "");
    EXPECT_FALSE(sim->Running());
    EXPECT_EQ(sim->Error(), "line closed at frame 2");
    EXPECT_EQ(sim->Counters().writes, 1u);
    // The byte at 0x4080 is still erased because frame 2's write was not done.
    EXPECT_EQ(sim->Read_Memory(0, 0x4080, 1)[0], 0xFF);
}

TEST_F(Sim_Fixture, ChangedReadDataKeepsAValidChecksum)
{
    Sim_Options o;
    // The default mask 0xFF inverts the byte at 0x4085, index 5 of the block at 0x4080, in replies
    // only. The checksum is computed over the shown data, and memory keeps the written byte.
    o.changes.push_back(Parse_Data_Change("0:0x4085"));
    Start(o);
    std::string block = Pattern_Block(9);
    sim->Write_Memory(0, 0x4080, std::vector<uint8_t>(block.begin(), block.end()));
    std::string shown = block;
    shown[5] = static_cast<char>(shown[5] ^ 0xFF);
    EXPECT_EQ(peer->Exchange("00004080030080\r", 258), Reply_For(shown));
    EXPECT_EQ(Bytes(sim->Read_Memory(0, 0x4080, 128)), block);
    EXPECT_EQ(peer->Exchange("01004080030080\r", 258), Reply_For(std::string(128, '\xFF'))); // other memory
}

TEST_F(Sim_Fixture, LateAndPacedRepliesTakeTheirTime)
{
    Sim_Options o;
    o.baud = 9600; // 258 characters take 269 ms, the 15 of the frame 16 ms
    // Frame 2 is held 300 ms more: about 16 + 269 = 285 ms, then 585 ms, hence the bounds of 280
    // and 580 ms.
    o.faults.push_back(Parse_Fault(Fault_Kind::Late, "2:300"));
    Start(o);
    auto t0 = Clock::now();
    EXPECT_EQ(peer->Exchange("0003F000030080\r", 258).size(), 258u);
    EXPECT_GE(Clock::now() - t0, 280ms);
    t0 = Clock::now();
    EXPECT_EQ(peer->Exchange("0003F000030080\r", 258).size(), 258u);
    EXPECT_GE(Clock::now() - t0, 580ms);
}

TEST_F(Sim_Fixture, StopAbandonsAReplyUnderWay)
{
    Sim_Options o;
    // A 600000 ms delay (ten minutes) on every frame, which Stop must not wait out.
    o.faults.push_back(Parse_Fault(Fault_Kind::Late, "all:600000"));
    Start(o);
    peer->Send("0003F000030080\r");
    // Waits until the frame is received, so the reply is under way when Stop runs.
    ASSERT_TRUE(sim->Wait_For_Frames(1, 10s));
    auto t0 = Clock::now();
    sim->Stop();
    EXPECT_LT(Clock::now() - t0, 30s); // far below the ten minutes of the reply's delay
    EXPECT_FALSE(sim->Running());
    sim->Stop(); // again: nothing happens
}

TEST_F(Sim_Fixture, MemoriesSurviveSaveAndLoad)
{
    TempDir dir;
    Start();
    std::string block = Pattern_Block(3);
    // Memory 0, address 0x24000, command 02, 128 bytes.
    ASSERT_EQ(peer->Exchange(Write_Frame_Text("00024000020080", block), Ack.size()), Ack);
    sim->Save_Memory(0, dir.file("prog.bin"));
    std::string image = Read_All(dir.file("prog.bin"));
    ASSERT_EQ(image.size(), 0x40000u);
    EXPECT_EQ(image.substr(0x24000, 128), block);

    // A simulator that was never started; Load_Memory also brings in the protection word stored in
    // the image.
    Boot_Simulator other;
    other.Load_Memory(0, dir.file("prog.bin"));
    EXPECT_EQ(Bytes(other.Read_Memory(0, 0x24000, 128)), block);
    EXPECT_EQ(other.Protection(), Expected_Protection);
}

TEST(Simulator, ServesAGivenTerminalDevice)
{
    // The far end of a first simulator's pty stands in for a serial device.
    Boot_Simulator outer;
    std::string device = outer.Start_Pty();
    Boot_Simulator sim;
    sim.Start_Device(device);
    EXPECT_EQ(sim.Port_Path(), device);
    EXPECT_TRUE(sim.Running());
    sim.Stop();
    EXPECT_THROW(Boot_Simulator().Start_Device("/dev/null"), std::runtime_error);
    EXPECT_THROW(Boot_Simulator().Start_Device("/nonexistent/tty"), std::runtime_error);
}

} // namespace
