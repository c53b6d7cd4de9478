/*
 * Tests reading and writing ParGen.xml, the parameter file of a configuration. Load_Par_Gen fills
 * a Par_Gen from the file, giving each field its default when its element is missing or
 * unreadable; Read_Par_Gen_Item looks up one direct child of the document's first node and reports
 * whether text was found. Save_Par_Gen writes a fixed element order followed by a version comment,
 * and reading the saved file gives back the same values. Missing files give defaults, while
 * malformed or unwritable files raise File_Error carrying the path; Par_Gen_Xml builds test bodies
 * from Default_Texts.
 */
#include "UParGen.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{

using Found = Par_Gen_Item::Found;

// The dialog defaults as they appear in a saved file, in element order.
const std::vector<std::pair<std::string, std::string>> Default_Texts = {
    {"Device_Type", "0"},        {"Serial_Baudrate", "3"},    {"Serial_Parity", "1"},
    {"MBusSlave_Baudrate", "3"}, {"MBusSlave_Parity", "1"},   {"Eth_IP_Address1", "192"},
    {"Eth_IP_Address2", "168"},  {"Eth_IP_Address3", "0"},    {"Eth_IP_Address4", "10"},
    {"Eth_SM_Address1", "255"},  {"Eth_SM_Address2", "255"},  {"Eth_SM_Address3", "255"},
    {"Eth_SM_Address4", "0"},    {"Eth_GAT_Address1", "192"}, {"Eth_GAT_Address2", "168"},
    {"Eth_GAT_Address3", "0"},   {"Eth_GAT_Address4", "1"},   {"Eth_Enable_GAT", "0"},
};

// A ParGen.xml body with the default texts, some replaced; a replacement of
// nullptr leaves the element out.
std::string Par_Gen_Xml(const std::map<std::string, const char *> &changes = {})
{
    // For example {{"Device_Type", "1"}} gives <Par_Gen><Device_Type>1</Device_Type>, then every
    // other default in order; a nullptr replacement skips that element.
    std::string xml = "<Par_Gen>";
    for (auto &[name, text] : Default_Texts) {
        auto c = changes.find(name);
        if (c != changes.end() && !c->second)
            continue;
        xml += "<" + name + ">" + (c != changes.end() ? c->second : text) + "</" + name + ">";
    }
    return xml + "</Par_Gen>";
}

TEST(ParGen, MissingFileGivesDialogDefaults)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    Par_Gen p = Load_Par_Gen(path);
    EXPECT_EQ(p.Device_Type, 0);
    EXPECT_EQ(p.Serial_Baudrate, 3);
    // The selection fields are indices: index 3 is 2400 baud in both lists, and parity index 1 is
    // EVEN.
    EXPECT_EQ(Serial_Baud_List[p.Serial_Baudrate], 2400);
    EXPECT_EQ(Parity_List[p.Serial_Parity], "EVEN");
    EXPECT_EQ(p.MBusSlave_Baudrate, 3);
    EXPECT_EQ(MBus_Baud_List[p.MBusSlave_Baudrate], 2400);
    EXPECT_EQ(Parity_List[p.MBusSlave_Parity], "EVEN");
    EXPECT_EQ(p.Eth_IP_Address1 + "." + p.Eth_IP_Address2 + "." + p.Eth_IP_Address3 + "." + p.Eth_IP_Address4,
              "192.168.0.10");
    EXPECT_EQ(p.Eth_SM_Address1 + "." + p.Eth_SM_Address2 + "." + p.Eth_SM_Address3 + "." + p.Eth_SM_Address4,
              "255.255.255.0");
    EXPECT_EQ(p.Eth_GAT_Address1 + "." + p.Eth_GAT_Address2 + "." + p.Eth_GAT_Address3 + "." +
                  p.Eth_GAT_Address4,
              "192.168.0.1");
    EXPECT_FALSE(p.Eth_Enable_GAT);

    // A missing file is reported as No_File, not thrown, and is kept apart from Absent.
    EXPECT_EQ(Read_Par_Gen_Item(path, "Device_Type").found, Found::No_File);
}

TEST(ParGen, ValueListsInDisplayOrder)
{
    EXPECT_EQ(Serial_Baud_List,
              (std::array<int32_t, 10>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));
    // The M-Bus list stops at 38400, so an index of 8 or 9 is valid only for the serial list.
    EXPECT_EQ(MBus_Baud_List, (std::array<int32_t, 8>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400}));
    EXPECT_EQ(Parity_List, (std::array<std::string_view, 3>{"NONE", "EVEN", "ODD"}));
}

TEST(ParGen, LookupRule)
{
    struct Case {
        const char *xml;
        const char *name;
        Found found;
        const char *text;
    };
    // Text counts only when the element holds nothing but one text or CDATA part; a comment, a
    // child element or text with CDATA gives Absent. Blanks are kept, attributes are ignored and
    // the first of two duplicates wins. A comment, declaration, processing instruction or doctype
    // before the root hides every element.
    const Case cases[] = {
        {"<Par_Gen><A>1</A><Device_Type>7</Device_Type></Par_Gen>", "Device_Type", Found::Text, "7"},
        {"<Par_Gen><Device_Type>1</Device_Type><Device_Type>2</Device_Type></Par_Gen>", "Device_Type",
         Found::Text, "1"},
        {"<Par_Gen><X><![CDATA[a<b]]></X></Par_Gen>", "X", Found::Text, "a<b"},
        {"<Par_Gen><X>1<!-- c --></X></Par_Gen>", "X", Found::Absent, ""},
        {"<Par_Gen><X><Y>1</Y></X></Par_Gen>", "X", Found::Absent, ""},
        {"<Par_Gen><X>1<![CDATA[2]]></X></Par_Gen>", "X", Found::Absent, ""},
        {"<Par_Gen><X/></Par_Gen>", "X", Found::Text, ""},
        {"<Par_Gen><X></X></Par_Gen>", "X", Found::Text, ""},
        {"<Par_Gen><X>  </X></Par_Gen>", "X", Found::Text, "  "},
        {"<Par_Gen><X> 3 </X></Par_Gen>", "X", Found::Text, " 3 "},
        {"<Par_Gen><X a=\"1\">5</X></Par_Gen>", "X", Found::Text, "5"},
        // Exact, case-sensitive names; direct children only.
        {"<Par_Gen><device_type>1</device_type></Par_Gen>", "Device_Type", Found::Absent, ""},
        {"<Par_Gen><G><X>1</X></G></Par_Gen>", "X", Found::Absent, ""},
        // The first node of the document is the parameter element, whatever it is.
        {"<Other><X>4</X></Other>", "X", Found::Text, "4"},
        {"\n  <Par_Gen>\n  <X>4</X>\n</Par_Gen>\n<!--SW_VERSION = 1.101-->\n", "X", Found::Text, "4"},
        {"<!-- c --><Par_Gen><X>4</X></Par_Gen>", "X", Found::Absent, ""},
        {"<?xml version=\"1.0\"?><Par_Gen><X>4</X></Par_Gen>", "X", Found::Absent, ""},
        {"<?pi x?><Par_Gen><X>4</X></Par_Gen>", "X", Found::Absent, ""},
        {"<!DOCTYPE Par_Gen><Par_Gen><X>4</X></Par_Gen>", "X", Found::Absent, ""},
        {"\xEF\xBB\xBF<Par_Gen><X>\xC3\xA4</X></Par_Gen>", "X", Found::Text, "\xC3\xA4"},
    };
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    for (const Case &c : cases) {
        Write_All(path, c.xml);
        Par_Gen_Item item = Read_Par_Gen_Item(path, c.name);
        EXPECT_EQ(item.found, c.found) << c.xml;
        EXPECT_EQ(item.text, c.text) << c.xml;
    }
}

TEST(ParGen, SelectionFieldsFollowTheIntegerRule)
{
    struct Case {
        const char *text;
        int32_t serial_baudrate; // default 3
        int32_t device_type;     // default 0
    };
    // Leading blanks and the prefixes $ and 0x are accepted, but trailing blanks, decimals, empty
    // text and words fall back to the defaults (3 for the baud rate, 0 for the device type); "03"
    // gives 3, and "-1" and "12" are kept as they stand.
    const Case cases[] = {
        {"abc", 3, 0}, {"9", 9, 9},    {"03", 3, 3},   {"5.0", 3, 0},  {"", 3, 0},    {" 5", 5, 5},
        {"5 ", 3, 0},  {"12", 12, 12}, {"-1", -1, -1}, {"$A", 10, 10}, {"0x5", 5, 5},
    };
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    for (const Case &c : cases) {
        Write_All(path, Par_Gen_Xml({{"Serial_Baudrate", c.text}, {"Device_Type", c.text}}));
        Par_Gen p = Load_Par_Gen(path);
        // No range check: the integer is the list index as it stands.
        EXPECT_EQ(p.Serial_Baudrate, c.serial_baudrate) << c.text;
        EXPECT_EQ(p.Device_Type, c.device_type) << c.text;
    }
}

TEST(ParGen, GatewayEnabledOnlyByOne)
{
    // Only the exact text "1" enables the gateway; " 1", "01", "yes" and "true" do not.
    const std::pair<const char *, bool> cases[] = {
        {"1", true}, {"yes", false}, {"true", false}, {"0", false}, {"", false}, {" 1", false}, {"01", false},
    };
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    for (auto &[text, enabled] : cases) {
        Write_All(path, Par_Gen_Xml({{"Eth_Enable_GAT", text}}));
        EXPECT_EQ(Load_Par_Gen(path).Eth_Enable_GAT, enabled) << text;
    }
    // Leaving the element out gives false, the default.
    Write_All(path, Par_Gen_Xml({{"Eth_Enable_GAT", nullptr}}));
    EXPECT_FALSE(Load_Par_Gen(path).Eth_Enable_GAT);
}

TEST(ParGen, MissingElementDefaultsThatFieldAlone)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    // Elements in another order than written, one left out, one unreadable.
    Write_All(path, "<Par_Gen><Eth_Enable_GAT>1</Eth_Enable_GAT><Eth_GAT_Address4>254</Eth_GAT_Address4>"
                    "<Device_Type>1</Device_Type><Serial_Baudrate>5</Serial_Baudrate>"
                    "<Serial_Parity>2</Serial_Parity><MBusSlave_Baudrate>7</MBusSlave_Baudrate>"
                    "<Eth_IP_Address1>010</Eth_IP_Address1><Eth_IP_Address2></Eth_IP_Address2>"
                    "<Eth_IP_Address3>x y</Eth_IP_Address3><Eth_IP_Address4>300</Eth_IP_Address4>"
                    "<Eth_SM_Address1>1</Eth_SM_Address1><Eth_SM_Address2>2</Eth_SM_Address2>"
                    "<Eth_SM_Address3>3</Eth_SM_Address3><Eth_SM_Address4><b/></Eth_SM_Address4>"
                    "<Eth_GAT_Address1>10</Eth_GAT_Address1><Eth_GAT_Address2>11</Eth_GAT_Address2>"
                    "<Eth_GAT_Address3>12</Eth_GAT_Address3></Par_Gen>");
    // Order does not matter, and each field falls back on its own: the missing MBusSlave_Parity
    // gets 1, while the address fields keep their text without checks, such as "300", "010" and
    // empty text.
    Par_Gen p = Load_Par_Gen(path);
    EXPECT_EQ(p.Device_Type, 1);
    EXPECT_EQ(p.Serial_Baudrate, 5);
    EXPECT_EQ(p.Serial_Parity, 2);
    EXPECT_EQ(p.MBusSlave_Baudrate, 7);
    EXPECT_EQ(p.MBusSlave_Parity, 1); // missing: EVEN
    EXPECT_EQ(p.Eth_IP_Address1, "010");
    EXPECT_EQ(p.Eth_IP_Address2, "");
    EXPECT_EQ(p.Eth_IP_Address3, "x y");
    EXPECT_EQ(p.Eth_IP_Address4, "300");
    EXPECT_EQ(p.Eth_SM_Address1, "1");
    EXPECT_EQ(p.Eth_SM_Address2, "2");
    EXPECT_EQ(p.Eth_SM_Address3, "3");
    EXPECT_EQ(p.Eth_SM_Address4, "0"); // holds an element: default
    EXPECT_EQ(p.Eth_GAT_Address1, "10");
    EXPECT_EQ(p.Eth_GAT_Address2, "11");
    EXPECT_EQ(p.Eth_GAT_Address3, "12");
    EXPECT_EQ(p.Eth_GAT_Address4, "254");
    EXPECT_TRUE(p.Eth_Enable_GAT);
}

TEST(ParGen, FileStartingWithAnotherNodeLoadsDefaults)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    // The body sets values that differ from the defaults, so a result equal to Par_Gen{} shows the
    // whole body was ignored.
    const std::string body =
        Par_Gen_Xml({{"Device_Type", "1"}, {"Serial_Baudrate", "9"}, {"Eth_Enable_GAT", "1"}});
    for (const char *lead : {"<!-- saved -->", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"}) {
        Write_All(path, lead + body);
        // Any node before the root, whether a comment or an XML declaration, makes every field its
        // default.
        EXPECT_EQ(Load_Par_Gen(path), Par_Gen{}) << lead;
    }
}

TEST(ParGen, SavedDefaultsAreExactBytes)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    Save_Par_Gen(path, Par_Gen{});
    // No declaration and no whitespace are written, and the version comment follows the closing
    // root tag.
    EXPECT_EQ(Read_All(path),
              "<Par_Gen><Device_Type>0</Device_Type><Serial_Baudrate>3</Serial_Baudrate>"
              "<Serial_Parity>1</Serial_Parity><MBusSlave_Baudrate>3</MBusSlave_Baudrate>"
              "<MBusSlave_Parity>1</MBusSlave_Parity><Eth_IP_Address1>192</Eth_IP_Address1>"
              "<Eth_IP_Address2>168</Eth_IP_Address2><Eth_IP_Address3>0</Eth_IP_Address3>"
              "<Eth_IP_Address4>10</Eth_IP_Address4><Eth_SM_Address1>255</Eth_SM_Address1>"
              "<Eth_SM_Address2>255</Eth_SM_Address2><Eth_SM_Address3>255</Eth_SM_Address3>"
              "<Eth_SM_Address4>0</Eth_SM_Address4><Eth_GAT_Address1>192</Eth_GAT_Address1>"
              "<Eth_GAT_Address2>168</Eth_GAT_Address2><Eth_GAT_Address3>0</Eth_GAT_Address3>"
              "<Eth_GAT_Address4>1</Eth_GAT_Address4><Eth_Enable_GAT>0</Eth_Enable_GAT></Par_Gen>"
              "<!--SW_VERSION = 1.101-->");
}

TEST(ParGen, SaveReplacesFileAndRoundTripsVerbatim)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    // The old comment and the Extra element are there to show that saving rewrites the whole file.
    Write_All(path, "<!-- old --><Par_Gen><Extra>1</Extra><Device_Type>1</Device_Type></Par_Gen>");

    Par_Gen p;
    p.Device_Type = 0; // without Ethernet: addresses are still written as typed
    p.Serial_Baudrate = 9;
    // -1 is written as it stands and read back the same.
    p.Serial_Parity = -1; // no selection
    p.MBusSlave_Baudrate = 0;
    p.MBusSlave_Parity = 2;
    p.Eth_IP_Address1 = "010";
    p.Eth_IP_Address2 = "";
    p.Eth_IP_Address3 = " 7 ";
    // Markup characters must survive the round trip that is checked at 879.
    p.Eth_IP_Address4 = "a<b&c>\"'";
    p.Eth_SM_Address1 = "\xC3\xA4\xE2\x82\xAC";
    p.Eth_GAT_Address4 = "-->";
    p.Eth_Enable_GAT = true;
    Save_Par_Gen(path, p);

    const std::string saved = Read_All(path);
    EXPECT_EQ(saved.find("Extra"), std::string::npos);
    EXPECT_EQ(saved.rfind("<Par_Gen>", 0), 0u);
    EXPECT_NE(saved.find("<Serial_Parity>-1</Serial_Parity>"), std::string::npos);
    EXPECT_NE(saved.find("<Eth_IP_Address1>010</Eth_IP_Address1>"), std::string::npos);
    EXPECT_NE(saved.find("\xC3\xA4\xE2\x82\xAC"), std::string::npos); // raw UTF-8, not escaped
    EXPECT_EQ(Load_Par_Gen(path), p);
    // An empty address is saved as an element that reads back as Text with empty text, not as
    // Absent.
    EXPECT_EQ(Read_Par_Gen_Item(path, "Eth_IP_Address2").found, Found::Text);
}

TEST(ParGen, MalformedFileIsAnErrorNamingIt)
{
    TempDir dir;
    const std::string path = dir.file("ParGen.xml");
    Write_All(path, "<Par_Gen><Device_Type>1</Par_Gen>");
    // Each call must throw File_Error whose path() is the file and whose message also contains
    // that path.
    auto check = [&](auto call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const File_Error &e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    };
    check([&] { Load_Par_Gen(path); });
    check([&] { Read_Par_Gen_Item(path, "Device_Type"); });

    // A path that exists but is no readable file is not "missing".
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    // A directory in place of the file throws instead of giving defaults.
    EXPECT_THROW(Load_Par_Gen(path), File_Error);
}

TEST(ParGen, SaveIntoMissingFolderIsAnError)
{
    TempDir dir;
    const std::string path = dir.file("gone/ParGen.xml");
    try {
        Save_Par_Gen(path, Par_Gen{});
        FAIL() << "no error";
    } catch (const File_Error &e) {
        // The error carries the full path of the file, not the missing folder.
        EXPECT_EQ(e.path(), path);
    }
}

} // namespace
