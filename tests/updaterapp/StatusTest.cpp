/*
 * Tests the pure helpers behind the status display: the text and colour of each status, the trace
 * line and its flushing, the read-back file names and their time stamp, the protection verdict and
 * the progress percentage. It then drives Protection_Check over a Fake_Link. The check is given
 * explicit time points instead of the clock, so its timeout can be tested without waiting.
 */
#include "LinkControl.h"
#include "MemoryMap.h"
#include "ReadBackName.h"
#include "StatusTrace.h"
#include "UpdateStatus.h"

#include "TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace
{

TEST(UpdateStatus, TextsAndColours)
{
    // Colours are written as 0xRRGGBB. Every failure status maps to pure red, while the two
    // in-progress statuses use dark green and blue.
    const struct {
        Update_Status status;
        const char *text;
        uint32_t colour;
    } table[] = {
        {Update_Status::Waiting, "Waiting...", 0x000000},
        {Update_Status::Not_Used, "Not Used", 0x808080},
        {Update_Status::OK, "OK", 0x00FF00},
        {Update_Status::Device_Not_Found, "Device Not Found", 0xFF0000},
        {Update_Status::Protection, "PROTECTION", 0xFF0000},
        {Update_Status::Write_In_Progress, "Write in Progress...", 0x008000},
        {Update_Status::Read_In_Progress, "Read in Progress...", 0x0000FF},
        {Update_Status::Error, "Error", 0xFF0000},
        {Update_Status::Error_After_Read, "Error After Read", 0xFF0000},
        {Update_Status::File_Firmware_Not_Found, "File Firmware not found", 0xFF0000},
        {Update_Status::File_Project_Not_Found, "File Project not found", 0xFF0000},
    };
    for (const auto &row : table) {
        EXPECT_EQ(Status_Text(row.status), row.text);
        EXPECT_EQ(Status_Colour(row.status), row.colour) << row.text;
    }
}

TEST(UpdateStatus, TraceLineIsWrittenWholeAndFlushed)
{
    // The three statuses are joined in INIT, FIRMWARE, PROJECT order, each after its name and ":
    // ", with " | " between them and no trailing newline.
    EXPECT_EQ(Status_Trace_Line(Update_Status::OK, Update_Status::Write_In_Progress, Update_Status::Not_Used),
              "INIT: OK | FIRMWARE: Write in Progress... | PROJECT: Not Used");

    TempDir dir;
    std::FILE *out = std::fopen(dir.file("trace.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The file is read back while the stream is still open, so this passes only if
    // Write_Trace_Line adds the newline and flushes.
    Write_Trace_Line(out, "INIT: Waiting... | FIRMWARE: Waiting... | PROJECT: Not Used");
    // Visible to another reader before the stream is closed.
    EXPECT_EQ(Read_All(dir.file("trace.txt")),
              "INIT: Waiting... | FIRMWARE: Waiting... | PROJECT: Not Used\n");
    Write_Trace_Line(out, Sequence_Finished_Line);
    EXPECT_EQ(Read_All(dir.file("trace.txt")),
              "INIT: Waiting... | FIRMWARE: Waiting... | PROJECT: Not Used\nSequence finished\n");
    std::fclose(out);
}

TEST(ReadBackName, StampAndNames)
{
    // The fields are joined without zero padding: 2024, 3, 5, 14, 7, 9, 45 becomes "2024" "3" "5"
    // "14" "7" "9" "45". Midnight with 0 ms gives one "0" for each field.
    std::string stamp = Read_Back_Stamp({2024, 3, 5, 14, 7, 9, 45});
    EXPECT_EQ(stamp, "202435147945");
    EXPECT_EQ(Read_Back_Stamp({2025, 12, 31, 0, 0, 0, 0}), "202512310000");
    // The firmware name keeps the directory and replaces the file name with "USB", the stamp and
    // ".b79". The project name instead appends "ParGen_", the stamp and ".b79" to the whole path,
    // so the original extension stays in the name.
    EXPECT_EQ(Firmware_Read_Back_Name("/tool/MASTER/sim40915.sim", stamp),
              "/tool/MASTER/USB202435147945.b79");
    EXPECT_EQ(Firmware_Read_Back_Name("sim40915.sim", stamp), "USB202435147945.b79");
    EXPECT_EQ(Project_Read_Back_Name("/tool/PROJECTS/Line1/bin/bank.bin", stamp),
              "/tool/PROJECTS/Line1/bin/bank.binParGen_202435147945.b79");
}

TEST(ReadBackName, LocalTimeWithMilliseconds)
{
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    // tm_mon counts from 0, so 2 is March. A tm_isdst of -1 lets mktime choose daylight saving, so
    // the local fields come back as set, whatever the test machine's zone.
    tm.tm_isdst = -1;
    auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(45);
    Stamp_Time s = Local_Stamp_Time(t);
    EXPECT_EQ(Read_Back_Stamp(s), "202435147945");
}

TEST(LinkControl, ProtectionVerdict)
{
    // Only the exact expected word and 0 pass. -1, the word with its lowest bit flipped, and any
    // other value all fail.
    EXPECT_TRUE(Protection_Passes(static_cast<int32_t>(Expected_Protection)));
    EXPECT_TRUE(Protection_Passes(0));
    EXPECT_FALSE(Protection_Passes(-1));
    EXPECT_FALSE(Protection_Passes(static_cast<int32_t>(Expected_Protection ^ 1)));
    EXPECT_FALSE(Protection_Passes(0x12345678));
}

// The percentage is (current - start) * 100 / (end - start), rounded to nearest, capped at 100,
// and 0 when the span is empty. For example, 0x100 = 256 over 1000 is 25.6, which becomes 26.
// 0x10000 over 0x1FFFF is 50.0004, which becomes 50.
TEST(LinkControl, TransferProgress)
{
    const struct {
        uint32_t start, current, end;
        int percent;
    } table[] = {
        {0x4000, 0x4100, 0x4000 + 1000, 26},
        {0x4000, 0x4000, 0x4000 + 1000, 0},   // nothing done yet
        {0x4000, 0x4080, 0x4000, 0},          // an empty span
        {0x4000, 0x4400, 0x4000 + 1000, 100}, // past the end shows as 100
        {0x4000, 0x24000, 0x23FFF, 100},
        {0x4000, 0x14000, 0x23FFF, 50},
        {0, 0x100, 0xFFFF, 0},                // 0.39 rounds down
        {0, 0x180, 0xFFFF, 1},                // 0.58 rounds up
        {0x4100, 0x4000, 0x4000 + 1000, 100}, // unsigned: a current address below the start is far past
    };
    for (const auto &row : table) {
        Link_View v;
        v.Start_Address = row.start;
        v.Current_Address = row.current;
        v.End_Address = row.end;
        EXPECT_EQ(Transfer_Progress(v), row.percent)
            << std::hex << row.start << " " << row.current << " " << row.end;
    }
}

} // namespace

#include "FakeLink.h"
#include "ProtectionCheck.h"

namespace
{

TEST(ProtectionCheck, WaitsForTheReadAndJudgesItsOutcome)
{
    using namespace std::chrono_literals;
    // Any base point works, because the check only compares the times it is handed. The base is
    // moved 1h past the epoch, clear of the epoch itself.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;

    Fake_Link late;
    late.protection_looks = 3;
    Protection_Check check;
    check.Start(late, t0);
    // EXPECT_FALSE on the optional means there is no verdict yet, while EXPECT_EQ with false later
    // means a verdict of failure. Three empty results match protection_looks = 3, and the fourth
    // look gets the answer.
    EXPECT_FALSE(check.Verdict(late, t0 + 50ms)); // still reading
    EXPECT_FALSE(check.Verdict(late, t0 + 60ms));
    EXPECT_FALSE(check.Verdict(late, t0 + 70ms));
    EXPECT_EQ(check.Verdict(late, t0 + 80ms), true);

    Fake_Link silent; // no reply: the read ends with its error flag and 0
    silent.protection_answers = false;
    check.Start(silent, t0);
    EXPECT_EQ(check.Verdict(silent, t0 + 50ms), false);

    Fake_Link endless;
    endless.protection_looks = 1000000;
    check.Start(endless, t0);
    // The read never ends, so the verdict stays pending up to 1 ms before Reply_Bound and becomes
    // failure exactly at the bound.
    EXPECT_FALSE(check.Verdict(endless, t0 + Protection_Check::Reply_Bound - 1ms));
    EXPECT_EQ(check.Verdict(endless, t0 + Protection_Check::Reply_Bound), false);
}

TEST(ProtectionCheck, BusyLinkIsJudgedByTheValueItKeeps)
{
    TempDir dir;
    Write_All(dir.file("f.bin"), std::string(1000, 'x'));
    const auto t0 = std::chrono::steady_clock::time_point{};
    for (int32_t word : {0x40915C3A, 0x11111111}) {
        Fake_Link link;
        link.protection = word;
        Protection_Check check;
        check.Start(link, t0);
        ASSERT_TRUE(check.Verdict(link, t0).has_value());
        // Stalling keeps the write running, so the link is still busy when the second protection
        // read is asked for.
        link.stall = true;
        uint32_t length = 0;
        ASSERT_EQ(link.Start_Write_Ext(0, dir.file("f.bin"), length), Request_Started);
        check.Start(link, t0); // refused: busy
        // The busy link refuses the new read, so the verdict comes from the word the first read
        // left behind: the expected word passes and 0x11111111 fails.
        EXPECT_EQ(check.Verdict(link, t0), word == 0x40915C3A) << std::hex << word;
        EXPECT_EQ(link.Peek().Protection_Value, word); // untouched by the refused read
    }
}

} // namespace
