// The link's requests end to end against the simulator: the port settings,
// the protection read, writes, reads and the erase.
#include "CommBytePort.h"
#include "DataFile.h"
#include "LinkFixture.h"

#include <termios.h>

namespace
{

using namespace std::chrono_literals;
using bootsim::Fault;
using bootsim::Fault_Kind;
using bootsim::Sim_Options;

// The frames the simulator received, in order, as (memory, address, command).
std::vector<bootsim::Frame_Record> Frames_Of(const bootsim::Boot_Simulator &sim, uint8_t command)
{
    // Keeps only frames with the matching command byte, so writes and reads can be counted apart
    // from other frames.
    std::vector<bootsim::Frame_Record> out;
    for (const auto &f : sim.Frames())
        if (f.command == command)
            out.push_back(f);
    return out;
}

// Checks both the port object's own settings and the terminal attributes on its descriptor, so a
// setting that never reached the driver still fails.
TEST_F(Link_Fixture, OpensThePortAt115200EightNoneOneWithoutFlowControl)
{
    Start();
    // A dynamic_cast to a reference throws std::bad_cast if the link's port has another type,
    // which fails the test.
    const TComm &port = dynamic_cast<const Comm_Byte_Port &>(link->Port()).Comm();
    EXPECT_EQ(port.DeviceName(), sim->Port_Path());
    EXPECT_EQ(port.BaudRate(), TBaudrate::br115200);
    EXPECT_EQ(port.FlowControl(), TFlowControl::fcNone);

    termios t{};
    ASSERT_EQ(::tcgetattr(port.Handle(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B115200);
    EXPECT_EQ(::cfgetispeed(&t), B115200);
    // CSIZE masks the character-size bits; CS8 means eight data bits.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Parity, two stop bits and hardware flow control must all be off.
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Software flow control must be off as well.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_TRUE(link->Last_Error().empty()) << link->Last_Error();
    // Nobody handles line events, so none are watched; a pseudo-terminal has
    // no low-latency mode, and nothing is asked of it.
    EXPECT_TRUE(port.MonitorEvents().Empty());
    EXPECT_EQ(port.Latency().state, Latency_State::Unsupported);
    // No handshake: nothing goes out until the first request.
    EXPECT_EQ(sim->Counters().frames, 0u);
}

TEST_F(Link_Fixture, ProtectionReadGivesTheDevicesWord)
{
    Start();
    // Start and end of a transfer stay as they were; only the read's start moves.
    link->Data_File_Name = dir.file("one.bin");
    // This earlier one-byte read sets the link's addresses, which the loop's checks of
    // Start_Address and End_Address rely on.
    ASSERT_EQ(link->Start_Read_Prog(1, 1), Request_Started);
    ASSERT_TRUE(Wait_Idle());

    struct Case {
        uint32_t word;
        std::vector<Fault> faults;
        uint8_t error_flag;
    } cases[] = {
        {Expected_Protection, {}, 0},
        {0, {}, 0},
        {0x12345678, {}, 0},
        // A wrong checksum: the word as decoded, the failure flagged, no repetition.
        {Expected_Protection, {Fault{Fault_Kind::Corrupt}}, 1},
    };
    // Each case sets the simulator's word and faults and clears its counters before the request,
    // so exactly one frame is seen per request.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        sim->Set_Protection(c.word);
        sim->Set_Faults(c.faults);
        sim->Reset_Counters();
        ASSERT_EQ(link->Start_Read_Protection(), Request_Started);
        ASSERT_TRUE(Wait_Idle());
        // Protection_Value is compared with -1 elsewhere, so it is signed; the cast compares its
        // bits with the unsigned word.
        EXPECT_EQ(static_cast<uint32_t>(link->Protection_Value.load()), c.word);
        EXPECT_EQ(link->Error_Flag, c.error_flag);
        auto frames = sim->Frames();
        ASSERT_EQ(frames.size(), 1u);
        // The request text is the same for every word, because only the reply carries the word.
        EXPECT_EQ(frames[0].text, "0003F000030080");
        EXPECT_EQ(link->Start_Address, 0x3F000u);
        EXPECT_EQ(link->End_Address, 0x24001u);
        EXPECT_EQ(link->Mem_Type, 0);
    }
}

TEST_F(Link_Fixture, ProtectionReadWithoutADeviceGivesMinusOneThenZero)
{
    Fault silent{Fault_Kind::Drop};
    // With Drop, the simulator receives the frame but never answers.
    Start(With_Faults({silent}));
    // The device's default reply budget is restored, so the elapsed-time check measures that
    // budget.
    link->Set_Reply_Budget_Ms(Tarm_SER::Default_Reply_Budget_Ms);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(link->Start_Read_Protection(), Request_Started);
    EXPECT_EQ(link->Protection_Value, -1); // at once, not when the link gets to it
    ASSERT_TRUE(Wait_Idle());
    // With no reply, the request ends only after the whole default budget has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - begin,
              std::chrono::milliseconds(Tarm_SER::Default_Reply_Budget_Ms));
    // After the budget runs out, the value falls back from -1 to 0 and Error_Flag is set.
    EXPECT_EQ(link->Protection_Value, 0);
    EXPECT_EQ(link->Error_Flag, 1);
    // One frame is counted, so the link does not resend after the timeout.
    EXPECT_EQ(sim->Counters().frames, 1u);
}

// One row of the parameterised transfer tests, shared by the write and read suites.
struct Transfer_Case {
    const char *name;
    // A reference, so the instantiations pass the named area objects themselves.
    const Mem_Area &area;
    uint32_t length;     // file length (writes) or length asked for (reads)
    uint32_t blocks;     // blocks moved
    uint32_t last_block; // address of the last block
};

// Lets gtest print a case by its name in failure messages.
std::ostream &operator<<(std::ostream &os, const Transfer_Case &c)
{
    return os << c.name;
}

class Link_Write : public Link_Fixture, public ::testing::WithParamInterface<Transfer_Case>
{
};

TEST_P(Link_Write, FileToBlocks)
{
    const Transfer_Case &c = GetParam();
    Start();
    // Seed 3 gives the writes a pattern that differs from the reads' seed 5.
    std::string bytes = Pattern(c.length, 3);
    link->Data_File_Name = dir.file("image.bin");
    Write_All(link->Data_File_Name, bytes);

    // A non-zero start value shows that Start_Write overwrites file_length with the file's real
    // length.
    uint32_t file_length = 12345;
    ASSERT_EQ(Start_Write(c.area, file_length), Request_Started);
    // The length is already set when the request starts, before the transfer runs.
    EXPECT_EQ(file_length, c.length);
    ASSERT_TRUE(Wait_Idle());

    EXPECT_EQ(link->Error_Flag, 0);
    EXPECT_EQ(link->Block_Count, static_cast<int32_t>(c.blocks));
    EXPECT_EQ(link->Start_Address, c.area.first);
    // Ends one block past the last block written: 1000 bytes from 0x4000 fill 8 blocks, the last
    // at 0x4380, so Current_Address ends at 0x4400.
    EXPECT_EQ(link->Current_Address, c.last_block + 128);
    auto frames = Frames_Of(*sim, Boot_Wire::CMD_WRITE);
    ASSERT_EQ(frames.size(), c.blocks);
    for (uint32_t i = 0; i < c.blocks; ++i) {
        ASSERT_EQ(frames[i].address, c.area.first + 128 * i) << i;
        ASSERT_EQ(frames[i].mem_type, c.area.mem_type);
        // The write frame length is fixed, whatever bytes the block holds.
        ASSERT_EQ(frames[i].text.size(), 272u); // 273 with the carriage return
    }
    auto counters = sim->Counters();
    EXPECT_EQ(counters.frames, c.blocks);
    EXPECT_EQ(counters.malformed, 0u);

    // The file, then zeros up to the end of the last block; nothing after it.
    uint32_t written = c.blocks * 128;
    // For 1000 bytes this gives 8*128 = 1024 expected bytes, 24 of them zero.
    std::string expected = bytes + std::string(written - bytes.size(), '\0');
    EXPECT_EQ(As_String(sim->Read_Memory(c.area.mem_type, c.area.first, written)), expected);
    // The block after the last one must still hold the erased value, which shows no extra block
    // was sent.
    EXPECT_EQ(sim->Read_Memory(c.area.mem_type, c.area.first + written, 128),
              std::vector<uint8_t>(128, bootsim::Device_Memory::Erased));
    // The link must have closed the data file by the time it is idle.
    EXPECT_FALSE(File_Is_Open(link->Data_File_Name));
}

// A file that ends on a block boundary gets one more all-zero block (1024 bytes give 9 blocks, an
// empty file gives 1), except when it fills the whole area, where the count stops at the area's
// size (16384 bytes give 128).
INSTANTIATE_TEST_SUITE_P(
    Cases, Link_Write,
    ::testing::Values(Transfer_Case{"Firmware1000Bytes", Prog_Firmware, 1000, 8, 0x4380}, // 24 bytes padding
                      Transfer_Case{"Firmware1024Bytes", Prog_Firmware, 1024, 9,
                                    0x4400}, // a ninth block of zeros
                      Transfer_Case{"EmptyFile", Prog_Firmware, 0, 1, 0x4000},
                      Transfer_Case{"WholeProjectArea", Prog_Project, 16384, 128, 0x27F80},
                      Transfer_Case{"Project1024Bytes", Prog_Project, 1024, 9, 0x24400},
                      Transfer_Case{"WholeExtPgPage", Ext_PG, 65536, 512, 0xFF80},
                      Transfer_Case{"ExtVar300Bytes", Ext_Var, 300, 3, 0x10100}),
    [](const auto &info) { return std::string(info.param.name); });

class Link_Read : public Link_Fixture, public ::testing::WithParamInterface<Transfer_Case>
{
};

TEST_P(Link_Read, BlocksToFile)
{
    const Transfer_Case &c = GetParam();
    Start();
    // The whole area is filled, so a block read from the wrong address shows up as a content
    // mismatch.
    std::string content = Pattern(c.area.size(), 5);
    sim->Write_Memory(c.area.mem_type, c.area.first, std::vector<uint8_t>(content.begin(), content.end()));
    link->Data_File_Name = dir.file("dump.bin");
    Write_All(link->Data_File_Name, std::string(300000, 'x')); // replaced, not overwritten in place

    ASSERT_EQ(Start_Read(c.area, c.length), Request_Started);
    ASSERT_TRUE(Wait_Idle());

    EXPECT_EQ(link->Error_Flag, 0);
    EXPECT_EQ(link->Block_Count, static_cast<int32_t>(c.blocks));
    EXPECT_EQ(link->Mem_Type, c.area.mem_type);
    auto frames = Frames_Of(*sim, Boot_Wire::CMD_READ);
    ASSERT_EQ(frames.size(), c.blocks);
    for (uint32_t i = 0; i < c.blocks; ++i) {
        ASSERT_EQ(frames[i].address, c.area.first + 128 * i) << i;
        ASSERT_EQ(frames[i].mem_type, c.area.mem_type);
    }
    // The last requested block must be the table's address, which checks where the read stopped.
    EXPECT_EQ(frames.back().address, c.last_block);
    // The file holds exactly the blocks read, so the old 300000 bytes must be gone; a 1000-byte
    // read leaves 1024 bytes.
    EXPECT_EQ(Read_All(link->Data_File_Name), content.substr(0, c.blocks * 128));
    EXPECT_EQ(sim->Counters().malformed, 0u);
    EXPECT_FALSE(File_Is_Open(link->Data_File_Name));
}

// Lengths round up as for writes (1000 gives 8 blocks, 1024 gives 9). Zero means the whole area,
// and a length past the area's end is cut to its 128 blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Link_Read,
    ::testing::Values(
        Transfer_Case{"Firmware1000Bytes", Prog_Firmware, 1000, 8, 0x4380}, // file of 1024 bytes
        Transfer_Case{"Firmware1024Bytes", Prog_Firmware, 1024, 9, 0x4400}, // file of 1152 bytes
        Transfer_Case{"LengthZeroIsTheWholeFirmwareArea", Prog_Firmware, 0, 1024, 0x23F80},
        Transfer_Case{"LengthZeroIsTheWholeExtVarPage", Ext_Var, 0, 512, 0x1FF80},
        Transfer_Case{"OneByteIsOneBlock", Ext_PG, 1, 1, 0},
        Transfer_Case{"NeverPastTheAreasEnd", Prog_Project, 20000, 128, 0x27F80}),
    [](const auto &info) { return std::string(info.param.name); });

// A whole firmware image written and read back compares equal, with every
// frame well formed.
TEST_F(Link_Fixture, FirmwareImageRoundTrip)
{
    Start();
    std::string image = Pattern(131072, 11);
    std::string firmware = dir.file("sim40915.sim");
    Write_All(firmware, image);

    link->Data_File_Name = firmware;
    uint32_t length = 0;
    // The call fills in length with 131072, which is 1024 blocks of 128 bytes and fills the area
    // exactly, with no extra zero block.
    ASSERT_EQ(link->Start_Write_Prog(0, length), Request_Started);
    ASSERT_EQ(length, 131072u);
    ASSERT_TRUE(Wait_Idle());
    EXPECT_EQ(link->Error_Flag, 0);
    EXPECT_EQ(link->Block_Count, 1024);
    // The image fills the area exactly: nothing at the project area.
    EXPECT_EQ(sim->Read_Memory(0, Prog_Project.first, 128), std::vector<uint8_t>(128, 0xFF));

    std::string read_back = dir.file("USB2024351479045.b79");
    link->Data_File_Name = read_back;
    // The read reuses length, now 131072, so it asks for exactly the image's blocks.
    ASSERT_EQ(link->Start_Read_Prog(0, length), Request_Started);
    ASSERT_TRUE(Wait_Idle());
    EXPECT_EQ(link->Error_Flag, 0);
    EXPECT_EQ(link->Block_Count, 1024);
    // The read-back file must equal the source image.
    EXPECT_TRUE(Compare_Files(firmware, read_back));

    auto counters = sim->Counters();
    // The counters were never reset, so each counts exactly this test's 1024 blocks.
    EXPECT_EQ(counters.writes, 1024u);
    EXPECT_EQ(counters.reads, 1024u);
    EXPECT_EQ(counters.malformed, 0u) << bootsim::Format_Counters(counters);
}

TEST_F(Link_Fixture, EraseOfTheExternalMemory)
{
    Start();
    struct Case {
        std::vector<Fault> faults;
        uint8_t error_flag;
    } cases[] = {
        {{}, 0}, {{Fault{Fault_Kind::Corrupt}}, 1}, // no "O.K.": flagged, not repeated
    };
    for (const Case &c : cases) {
        // The bytes are rewritten in every case, so each erase has something to clear.
        sim->Write_Memory(1, 0x10000, {1, 2, 3});
        sim->Set_Faults(c.faults);
        sim->Reset_Counters();
        ASSERT_EQ(link->Start_Erase_Ext(), Request_Started);
        ASSERT_TRUE(Wait_Idle());
        EXPECT_EQ(link->Error_Flag, c.error_flag);
        EXPECT_EQ(link->Mem_Type, 1);
        EXPECT_EQ(link->Current_Address, 0u);
        auto frames = sim->Frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].text, "01000000040000");
        // The memory is erased in both cases, so Corrupt spoils only the reply, which Error_Flag
        // reports.
        EXPECT_EQ(sim->Read_Memory(1, 0x10000, 3), std::vector<uint8_t>(3, 0xFF));
    }
}

} // namespace
