/*
 * Checks that Build_Bank_Images turns a ParGen.xml, or its absence, into the 5-byte bank image and
 * the 2048-byte bank_K image, and that Write_Bank_Files puts both into a bin folder. Each Golden
 * case holds only the bytes that vary; Expected_Bank_K lays them over the constants every image
 * shares, and Diff reports each offset where a built image departs from it. Before comparing, the
 * golden test recomputes each case's checksum, so a mistyped expected byte fails on its own.
 * Further tests cover malformed XML and write failures, each reported as a File_Error carrying the
 * path.
 */
#include "USaveBincc.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The variable parts of one expected bank_K.bin, written out by hand.
struct Golden {
    // Printed with every failed expectation so the failing case can be found.
    const char *label;
    std::optional<std::string> xml;     // ParGen.xml content; nullopt: no file
    // Serial baud index, serial parity, M-Bus baud index and M-Bus parity, each as the low 8 bits
    // of the parsed value, then 0; "serial -1" gives 0xFF in the first byte.
    Bytes bank;                         // 5 bytes
    Bytes ip, mask, gateway;            // offsets 40, 44, 48
    Bytes serial_baud, mbus_baud;       // offsets 496, 512 (u32 LE)
    uint8_t serial_parity, mbus_parity; // offsets 520, 524
    // The u32 sum of bytes 0 to 2043; "dialog defaults" gives 0x0D99 and "serial ODD" gives
    // 0x0D98, since only byte 520 drops from 2 to 1.
    Bytes checksum;                     // offset 2044 (u32 LE)
};

// Expected 2048 bytes: the fixed constants, the case's fields, zeros elsewhere.
Bytes Expected_Bank_K(const Golden &g)
{
    // Every offset not written below stays zero, and the comparison covers all 2048 bytes, so a
    // stray nonzero byte anywhere fails.
    Bytes k(2048, 0);
    auto put = [&](size_t offset, const Bytes &bytes) {
        std::copy(bytes.begin(), bytes.end(), k.begin() + offset);
    };
    put(0, {0x90, 0xD0, 0x03, 0x00}); // 250000
    put(4, {0x90, 0xD0, 0x03, 0x00}); // 250000
    put(8, {0x80, 0x25, 0x00, 0x00}); // 9600
    put(52, {0x10, 0x27});            // 10000
    put(54, {0x11, 0x27});            // 10001
    put(56, {0x11, 0x27});            // 10001
    // These two runs and the constants above are the same in every case, whatever the XML holds.
    put(526, {1, 1, 1, 1, 1, 1});
    put(532, {8, 8, 8, 8, 8, 8, 8, 8});
    // Case fields are written after the constants; none of their offsets overlap the constants or
    // each other.
    put(40, g.ip);
    put(44, g.mask);
    put(48, g.gateway);
    put(496, g.serial_baud);
    put(512, g.mbus_baud);
    k[520] = g.serial_parity;
    k[524] = g.mbus_parity;
    // Written last, at offsets 2044 to 2047, which the checksum loop in the test leaves out.
    put(2044, g.checksum);
    return k;
}

// A ParGen.xml with the dialog defaults; name/text pairs replace elements.
std::string Defaults_Xml(std::vector<std::pair<std::string, std::string>> changes = {})
{
    // Elements are emitted in this order with these texts unless a change names them; the texts
    // are the values the dialog shows by default, such as index 3 for 2400 baud and 1 for EVEN.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"Device_Type", "0"},        {"Serial_Baudrate", "3"},    {"Serial_Parity", "1"},
        {"MBusSlave_Baudrate", "3"}, {"MBusSlave_Parity", "1"},   {"Eth_IP_Address1", "192"},
        {"Eth_IP_Address2", "168"},  {"Eth_IP_Address3", "0"},    {"Eth_IP_Address4", "10"},
        {"Eth_SM_Address1", "255"},  {"Eth_SM_Address2", "255"},  {"Eth_SM_Address3", "255"},
        {"Eth_SM_Address4", "0"},    {"Eth_GAT_Address1", "192"}, {"Eth_GAT_Address2", "168"},
        {"Eth_GAT_Address3", "0"},   {"Eth_GAT_Address4", "1"},   {"Eth_Enable_GAT", "0"},
    };
    std::string xml = "<Par_Gen>";
    for (auto &[name, text] : fields) {
        // Every change is checked against every field, so a name not in the list adds nothing and
        // a later change for the same name wins.
        for (auto &[cname, ctext] : changes)
            if (cname == name)
                text = ctext;
        xml += "<" + name + ">" + text + "</" + name + ">";
    }
    // The version comment follows the root element, matching the trailer Saved_Xml uses in the
    // dialog tests.
    return xml + "</Par_Gen><!--SW_VERSION = 1.101-->";
}

const Bytes Mask = {0xFF, 0xFF, 0xFF, 0x00};
const Bytes No_Gateway = {0xFF, 0xFF, 0xFF, 0xFF};
const Bytes Baud_2400 = {0x60, 0x09, 0x00, 0x00};
const Bytes IP_Default = {0xC0, 0xA8, 0x00, 0x0A};

std::vector<Golden> Cases()
{
    // Shorthand so each case lists only the elements it changes from the dialog defaults.
    const auto D = [](std::vector<std::pair<std::string, std::string>> c) {
        return Defaults_Xml(std::move(c));
    };
    // clang-format off
    return {
        // No file: the initial values, which differ from the element defaults.
        {"no file", std::nullopt, {3, 1, 3, 1, 0}, {0xC0, 0xA8, 0x02, 0xCD}, Mask, No_Gateway,
         {0x80, 0x25, 0x00, 0x00}, Baud_2400, 0x00, 0x02, {0x98, 0x0E, 0x00, 0x00}},
        {"dialog defaults", D({}), {3, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},
        {"gateway enabled", D({{"Eth_Enable_GAT", "1"}}), {3, 1, 3, 1, 0}, IP_Default, Mask, {0xC0, 0xA8, 0x00, 0x01},
         Baud_2400, Baud_2400, 0x02, 0x02, {0x06, 0x0B, 0x00, 0x00}},
        // The file exists but holds no elements: the element defaults apply.
        {"empty element", "<Par_Gen/>", {3, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},
        {"comment first", "<!-- c -->" + D({{"Serial_Baudrate", "9"}, {"Eth_Enable_GAT", "1"}}),
         {3, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},
        {"device type ignored", D({{"Device_Type", "1"}}), {3, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},

        // Parity: EVEN and ODD swap their codes; other values keep their low 8 bits.
        {"serial ODD", D({{"Serial_Parity", "2"}}), {3, 2, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x01, 0x02, {0x98, 0x0D, 0x00, 0x00}},
        {"M-Bus ODD", D({{"MBusSlave_Parity", "2"}}), {3, 1, 3, 2, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x01, {0x98, 0x0D, 0x00, 0x00}},
        {"both NONE", D({{"Serial_Parity", "0"}, {"MBusSlave_Parity", "0"}}), {3, 0, 3, 0, 0}, IP_Default, Mask,
         No_Gateway, Baud_2400, Baud_2400, 0x00, 0x00, {0x95, 0x0D, 0x00, 0x00}},
        {"parity 7", D({{"Serial_Parity", "7"}}), {3, 7, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x07, 0x02, {0x9E, 0x0D, 0x00, 0x00}},
        {"parity -1", D({{"Serial_Parity", "-1"}}), {3, 0xFF, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0xFF, 0x02, {0x96, 0x0E, 0x00, 0x00}},

        // Baud rates: outside its list an index gives 2400; bank.bin keeps the low 8 bits.
        {"serial 12", D({{"Serial_Baudrate", "12"}}), {0x0C, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},
        {"serial -1", D({{"Serial_Baudrate", "-1"}}), {0xFF, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},
        {"both 9", D({{"Serial_Baudrate", "9"}, {"MBusSlave_Baudrate", "9"}}), {9, 1, 9, 1, 0}, IP_Default, Mask,
         No_Gateway, {0x00, 0xC2, 0x01, 0x00}, Baud_2400, 0x02, 0x02, {0xF3, 0x0D, 0x00, 0x00}},
        {"serial 8, M-Bus 7", D({{"Serial_Baudrate", "8"}, {"MBusSlave_Baudrate", "7"}}), {8, 1, 7, 1, 0},
         IP_Default, Mask, No_Gateway,
         {0x00, 0xE1, 0x00, 0x00}, {0x00, 0x96, 0x00, 0x00}, 0x02, 0x02, {0x3E, 0x0E, 0x00, 0x00}},
        {"both 0", D({{"Serial_Baudrate", "0"}, {"MBusSlave_Baudrate", "0"}}), {0, 1, 0, 1, 0},
         IP_Default, Mask, No_Gateway,
         {0x2C, 0x01, 0x00, 0x00}, {0x2C, 0x01, 0x00, 0x00}, 0x02, 0x02, {0x21, 0x0D, 0x00, 0x00}},
        {"not integers", D({{"Serial_Baudrate", "abc"}, {"MBusSlave_Baudrate", "5.0"}}), {3, 1, 3, 1, 0},
         IP_Default, Mask, No_Gateway, Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},

        // Addresses: low 8 bits, per-part defaults, gateway only when enabled by "1".
        {"gateway parts", D({{"Eth_Enable_GAT", "1"}, {"Eth_GAT_Address1", "10"}, {"Eth_GAT_Address2", "abc"},
                             {"Eth_GAT_Address3", "0"}, {"Eth_GAT_Address4", "254"}}),
         {3, 1, 3, 1, 0}, IP_Default, Mask, {0x0A, 0xA8, 0x00, 0xFE},
         Baud_2400, Baud_2400, 0x02, 0x02, {0x4D, 0x0B, 0x00, 0x00}},
        {"gateway parts, not enabled", D({{"Eth_Enable_GAT", "true"}, {"Eth_GAT_Address1", "10"}}),
         {3, 1, 3, 1, 0}, IP_Default, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x99, 0x0D, 0x00, 0x00}},
        {"octet 300", D({{"Eth_IP_Address1", "300"}}), {3, 1, 3, 1, 0}, {0x2C, 0xA8, 0x00, 0x0A}, Mask, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x05, 0x0D, 0x00, 0x00}},
        {"octet 010 and $80", D({{"Eth_IP_Address3", "010"}, {"Eth_SM_Address4", "$80"}}), {3, 1, 3, 1, 0},
         {0xC0, 0xA8, 0x0A, 0x0A}, {0xFF, 0xFF, 0xFF, 0x80}, No_Gateway,
         Baud_2400, Baud_2400, 0x02, 0x02, {0x23, 0x0E, 0x00, 0x00}},
    };
    // clang-format on
}

// Names each offset where got differs from want, with both values; an empty result means the
// images match. got must hold at least want.size() bytes.
std::string Diff(const Bytes &want, const uint8_t *got)
{
    std::string out;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i])
            out += " @" + std::to_string(i) + " want " + std::to_string(want[i]) + " got " +
                   std::to_string(got[i]);
    return out;
}

TEST(SaveBincc, ImagesMatchGoldenBytes)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    for (const Golden &g : Cases()) {
        // Removed before each case so that a case without XML does not read the file a previous
        // case wrote.
        std::filesystem::remove(path);
        if (g.xml)
            Write_All(path, *g.xml);
        const Bytes want = Expected_Bank_K(g);

        // The hand-written checksum must agree with the hand-written bytes.
        uint32_t sum = 0;
        // Bytes 0 to 2043 are summed into a u32; the checksum does not cover itself. For example,
        // "gateway enabled" replaces FF FF FF FF (1020) by C0 A8 00 01 (361), so 0x0D99 minus 659
        // gives 0x0B06.
        for (size_t i = 0; i < 2044; ++i)
            sum += want[i];
        // ASSERT ends the test on the first inconsistent case, since comparing built images with
        // wrong golden data would only mislead.
        ASSERT_EQ(sum, want[2044] | want[2045] << 8u | want[2046] << 16u | want[2047] << 24u) << g.label;

        // The images come from the file at path, or from the initial values when none exists.
        Bank_Images images = Build_Bank_Images(path);
        EXPECT_EQ(Bytes(images.bank.begin(), images.bank.end()), g.bank) << g.label;
        // Diff is used instead of a plain vector compare, so a failure names the offsets rather
        // than dumping 2048 bytes.
        EXPECT_EQ(Diff(want, images.bank_K.data()), "") << g.label;
    }
}

TEST(SaveBincc, MalformedParGenIsAnErrorNamingIt)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    // Serial_Baudrate is never closed, so the XML is not well formed.
    Write_All(path, "<Par_Gen><Serial_Baudrate>3</Par_Gen>");
    try {
        Build_Bank_Images(path);
        // Reached only if no exception was thrown.
        FAIL() << "no error";
    } catch (const File_Error &e) {
        // The error must name the XML file both in path() and in its message text.
        EXPECT_EQ(e.path(), path);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

TEST(SaveBincc, WritesBothFilesCreatingBinFolder)
{
    TempDir dir;
    Write_All(dir.file("ParGen.xml"), Defaults_Xml({{"Serial_Baudrate", "5"}}));
    Bank_Images images = Build_Bank_Images(dir.file("ParGen.xml"));

    // Only the configuration folder exists here; the call has to create bin itself.
    Write_Bank_Files(images, dir.path()); // no bin folder yet
    const std::string bank = Read_All(dir.file("bin/bank.bin"));
    // Serial_Baudrate 5 goes to the first byte; the rest are the defaults 1, 3, 1 and 0.
    EXPECT_EQ(bank, std::string("\x05\x01\x03\x01\x00", 5));
    const std::string bank_k = Read_All(dir.file("bin/bank_K.bin"));
    ASSERT_EQ(bank_k.size(), 2048u);
    EXPECT_EQ(bank_k, std::string(reinterpret_cast<const char *>(images.bank_K.data()), 2048));

    // An older, longer file is replaced completely; a rebuild is byte-identical.
    Write_All(dir.file("bin/bank.bin"), std::string(4096, 'x'));
    // The whole build and write run again from the same XML; equality with the first read shows
    // the 4096-byte file was truncated, not overwritten in part.
    Write_Bank_Files(Build_Bank_Images(dir.file("ParGen.xml")), dir.path());
    EXPECT_EQ(Read_All(dir.file("bin/bank.bin")), bank);
    EXPECT_EQ(Read_All(dir.file("bin/bank_K.bin")), bank_k);
}

TEST(SaveBincc, WriteFailuresAreReported)
{
    TempDir dir;
    // No ParGen.xml exists in the temp folder, so the images hold the initial values.
    Bank_Images images = Build_Bank_Images(dir.file("ParGen.xml"));

    // The configuration folder itself is gone: it is not recreated.
    const std::string gone = dir.file("gone");
    try {
        // The folder named by the second argument is missing; the error names its bin subfolder.
        Write_Bank_Files(images, gone);
        FAIL() << "no error";
    } catch (const File_Error &e) {
        EXPECT_EQ(e.path(), gone + "/bin");
    }
    // The failed call creates neither gone nor anything below it.
    EXPECT_FALSE(std::filesystem::exists(gone));

    // bank.bin cannot be replaced; bank_K.bin is still written, then the failure is thrown.
    std::filesystem::create_directories(dir.file("bin/bank.bin"));
    // A directory sits where bank.bin should go, so that file cannot be written.
    try {
        Write_Bank_Files(images, dir.path());
        FAIL() << "no error";
    } catch (const File_Error &e) {
        EXPECT_EQ(e.path(), dir.file("bin/bank.bin"));
    }
    // bank_K.bin is written in full even though bank.bin failed.
    EXPECT_EQ(Read_All(dir.file("bin/bank_K.bin")).size(), 2048u);
}

} // namespace
