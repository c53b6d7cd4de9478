/*
 * Tests the file layer behind the link. A file is read as 128-byte blocks, with the last block
 * padded with zeros and zero blocks after the end. A file is created and appended to, and errno is
 * kept when an open fails. A read-back is compared with its source, and the read-back file is
 * deleted afterwards. Named pipes are refused without blocking. Each test works in its own
 * TempDir.
 */
#include "DataFile.h"
#include "TempDir.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Byte i is (i * 7 + seed) mod 256, so the pattern repeats every 256 bytes and a different seed
// shifts it.
std::string Pattern(std::size_t n, int seed = 0)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return s;
}

TEST(DataFile, FileToBlocksPadsTheLastBlockWithZeros)
{
    TempDir dir;
    std::string bytes = Pattern(1000);
    Write_All(dir.file("fw.sim"), bytes);
    Data_File f;
    ASSERT_TRUE(f.Open_Read(dir.file("fw.sim")));
    EXPECT_EQ(f.Length(), 1000u);
    Block_Data block;
    std::string joined;
    // 1000 bytes = 7 × 128 + 104, so seven full blocks come first, then one block of 104.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(f.Read_Block(block), 128);
        joined.append(block.begin(), block.end());
    }
    ASSERT_EQ(f.Read_Block(block), 104);
    EXPECT_EQ(joined + std::string(block.begin(), block.begin() + 104), bytes);
    EXPECT_EQ(std::string(block.begin() + 104, block.end()), std::string(24, '\0'));
    // The block is filled with 0x55 first, so a block of zeros after the call shows that
    // Read_Block cleared it.
    block.fill(0x55);
    EXPECT_EQ(f.Read_Block(block), 0); // past the end: a block of zeros
    EXPECT_EQ(block, Block_Data{});
}

TEST(DataFile, BlocksToFileReplacesAnExistingFile)
{
    TempDir dir;
    Write_All(dir.file("dump.bin"), std::string(5000, 'x'));
    Data_File f;
    // Create empties the existing 5000-byte file; only 128 + 3 = 131 appended bytes remain.
    ASSERT_TRUE(f.Create(dir.file("dump.bin")));
    Block_Data block;
    block.fill(0xAB);
    ASSERT_TRUE(f.Append(block.data(), block.size()));
    ASSERT_TRUE(f.Append(block.data(), 3));
    f.Close();
    EXPECT_EQ(Read_All(dir.file("dump.bin")), std::string(131, '\xAB'));
    // After Close, Append returns false and records EBADF.
    EXPECT_FALSE(f.Append(block.data(), 1)); // closed: refused, nothing touched
    EXPECT_EQ(f.Last_Error(), EBADF);
}

TEST(DataFile, OpenFailuresKeepTheCause)
{
    TempDir dir;
    Data_File f;
    EXPECT_FALSE(f.Open_Read(dir.file("missing")));
    EXPECT_EQ(f.Last_Error(), ENOENT);
    // Opening a directory for reading fails with EISDIR.
    EXPECT_FALSE(f.Open_Read(dir.path()));
    EXPECT_EQ(f.Last_Error(), EISDIR);
    EXPECT_FALSE(f.Create(dir.file("no/such/folder/file")));
    EXPECT_EQ(f.Last_Error(), ENOENT);
    EXPECT_FALSE(f.Is_Open());
}

// The read-back counts as equal when its first source-length bytes match the source; anything past
// that length is ignored. When they differ, the result gives the first differing offset and the
// byte of each file there. The read-back file is deleted in every case.
TEST(DataFile, ComparisonSaysWhereFilesPartAndDeletesTheReadBack)
{
    std::string src = Pattern(1000, 3);
    std::string padded = src + std::string(24, '\0');
    std::string late_diff = src + "different tail";
    std::string first_diff = src;
    // Flips the low bit of the first byte; last_diff below flips the high bit of byte 999, the
    // source's last.
    first_diff[0] ^= 1;
    std::string last_diff = padded;
    last_diff[999] ^= 0x80;
    std::string big = Pattern(200000, 5);
    std::string big_diff = big;
    big_diff[150001] ^= 1;

    struct Case {
        const char *what;
        std::optional<std::string> source, read_back;
        bool equal;
        std::optional<uint64_t> offset = std::nullopt; // where they part, with the source's byte
        bool read_back_ends = false;                   // there, rather than holding another byte
    } cases[] = {
        {"padded read-back", src, padded, true},
        {"difference after the source's length", src, late_diff, true},
        {"first byte differs", src, first_diff, false, 0},
        {"last byte differs", src, last_diff, false, 999},
        {"read-back shorter", src, src.substr(0, 999), false, 999, true},
        {"empty source", std::string(), std::string("anything"), true},
        {"long files equal", big, big + std::string(64, '\0'), true},
        {"long files differ late", big, big_diff, false, 150001},
        {"source missing", std::nullopt, padded, false},
        {"read-back missing", src, std::nullopt, false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        // A missing file is simply not written, and the comparison must report it in problem.
        if (c.source)
            Write_All(dir.file("src"), *c.source);
        if (c.read_back)
            Write_All(dir.file("back.b79"), *c.read_back);
        Read_Back_Comparison r = Compare_Read_Back(dir.file("src"), dir.file("back.b79"));
        EXPECT_EQ(r.equal, c.equal) << c.what;
        EXPECT_EQ(r.offset, c.offset) << c.what;
        if (c.offset) {
            // In "read-back shorter" the read-back holds 999 bytes, so at offset 999 it has no
            // byte and read_back_byte is -1.
            EXPECT_EQ(r.source_byte, static_cast<uint8_t>((*c.source)[*c.offset])) << c.what;
            EXPECT_EQ(r.read_back_byte,
                      c.read_back_ends ? -1 : static_cast<uint8_t>((*c.read_back)[*c.offset]))
                << c.what;
        }
        // A file that cannot be read is named, not taken for a difference in the data.
        EXPECT_EQ(r.problem.empty(), c.source && c.read_back) << c.what << ": " << r.problem;
        EXPECT_FALSE(std::filesystem::exists(dir.file("back.b79"))) << c.what;
        // The file is written again because Compare_Read_Back deleted it; Compare_Files must give
        // the same verdict as r.equal.
        if (c.read_back) {
            Write_All(dir.file("back.b79"), *c.read_back);
            EXPECT_EQ(Compare_Files(dir.file("src"), dir.file("back.b79")), c.equal) << c.what;
        }
        if (c.source) {
            // The comparison leaves the source unchanged.
            EXPECT_EQ(Read_All(dir.file("src")), *c.source) << c.what;
        }
    }
}

// A file name the user picks may be a named pipe. Opening one waits for the
// other side, and writing into one waits for a reader: the window's thread
// (and the link behind it) would hang. Such files are refused at once.
TEST(DataFile, NamedPipesAreRefusedWithoutWaiting)
{
    TempDir dir;
    std::string pipe = dir.file("pipe");
    Write_All(dir.file("src"), "abc");
    struct Case {
        const char *what;
        std::function<bool()> call;
    } cases[] = {
        {"create for a read", [&] { return Data_File().Create(pipe); }},
        {"open for a write", [&] { return Data_File().Open_Read(pipe); }},
        {"compare with a pipe as read-back", [&] { return Compare_Files(dir.file("src"), pipe); }},
        {"compare with a pipe as source", [&] { return Compare_Files(pipe, dir.file("back")); }},
    };
    for (const Case &c : cases) {
        Write_All(dir.file("back"), "abc");
        ::unlink(pipe.c_str()); // a compare deletes its read-back, pipe or not
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Runs each call on another thread, so a call that blocks on the pipe fails the case after
        // 30 seconds instead of hanging the test.
        auto result = std::async(std::launch::async, c.call);
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // With both ends now open, a blocked open in the other thread returns; this is needed
            // because waiting on the future would otherwise block forever.
            int unblock = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK); // lets the waiting open return
            result.wait();
            ::close(unblock);
            ADD_FAILURE() << c.what << ": waited for the other side of the pipe";
            continue;
        }
        // Every call on a pipe must return false.
        EXPECT_FALSE(result.get()) << c.what;
    }
}

} // namespace
