/*
 * Tests the starter's version query and its language helpers. Check_Version is run against a
 * loopback HTTP server, with the server's address put into the environment variable for the scope
 * of each check and with short time-outs. Those tests cover reply bodies, failures, silence,
 * abandonment and proxy variables. Version parsing, the web addresses, the language file list, its
 * pages of six slots, the flag picture lookup and the delivered English file are checked directly.
 * Scoped_Env saves and restores each variable, so no test leaks settings into another.
 */
#include "LoopbackHttpServer.h"
#include "TempDir.h"
#include "ULanguage.h"
#include "USoftOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sets (or with nullptr unsets) an environment variable for the scope.
class Scoped_Env
{
  public:
    Scoped_Env(const char *name, const char *value) : name_(name)
    {
        // The old value is copied before setenv, because the pointer from getenv may not survive
        // the change.
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Returns the variable to its state before construction and unsets it if it was absent.
    ~Scoped_Env()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    // Empty when the variable did not exist, which tells the destructor to unset rather than
    // restore.
    std::optional<std::string> old_;
};

// Short time-outs so a failing test ends quickly; the server comes from
// VELUNOR_SERVER, as in the program.
Version_Query_Settings Test_Settings()
{
    // Only the two time-outs change; every other setting keeps its default.
    Version_Query_Settings s;
    s.connect_timeout_ms = 2000ms;
    s.total_timeout_ms = 5000ms;
    return s;
}

bool Check_Against(const std::string &reply)
{
    // The server lives only for this call. The variable points at it while Check_Version runs and
    // is restored before the server is destroyed.
    Loopback_Http_Server server(reply);
    Scoped_Env env("VELUNOR_SERVER", server.host_port().c_str());
    return Check_Version(Test_Settings());
}

TEST(SoftOptions, ConvVersion)
{
    // The value is the major digit times 1000 plus the first three fraction digits: "VER. 1.1025"
    // gives 1102 and "VER. 2,000" gives 2000. Fewer than three digits, a two-digit major or no
    // space before the number give -1.
    const std::pair<const char *, int> cases[] = {
        {Own_Version, 1101},
        {"VER. 1.101", 1101},
        {"VER. 2.000", 2000},
        {"VER. 1.1", -1},
        {"VER. 1.1025", 1102},
        {"VER.1.102", -1},
        {"VER. 2,000", 2000},
        {"VER.  1.102\r\n", 1102},
        {"", -1},
        {"VER. ", -1},
        {"VER. a.bcd", -1},
        {"VER. 1.1 2", -1},
        {"X 1.102 rest", 1102},
        {"0.000", 0},
        {"\t1.234\t", 1234},
        {"VER. 12.345", -1},
    };
    for (auto &[text, expected] : cases)
        EXPECT_EQ(Conv_Version(text), expected) << "\"" << text << "\"";
}

// Each body is tried twice, with and without Content-Length, so both reading to the close and
// reading a declared length are covered.
TEST(SoftOptions, CheckVersionReadsTheReplyBody)
{
    // True only above 1101, the value of Own_Version. A body equal to 1.101, or one that does not
    // parse, such as the HTML page, gives false.
    const std::pair<std::string, bool> cases[] = {
        {"VER. 1.102", true},
        {"VER. 1.101", false},
        {"VER. 1.100", false},
        {"\r\nver. 0.000\r\n", false},
        {"VER. 1.1", false},
        {"VER. 1.1025", true},
        {"VER.1.102", false},
        {"VER. 2,000", true},
        {"  ver. 1.102\r\n", true},
        {"", false},
        {"<html><head><title>500</title></head><body>Server error VER. 9.999</body></html>", false},
    };
    for (auto &[body, expected] : cases) {
        EXPECT_EQ(Check_Against(Http_Reply("200 OK", body)), expected) << "\"" << body << "\"";
        std::string with_length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
        EXPECT_EQ(Check_Against(Http_Reply("200 OK", body, with_length)), expected) << "\"" << body << "\"";
    }
}

TEST(SoftOptions, CheckVersionIsFalseOnEveryFailure)
{
    // 20000 trailing spaces push the body over the accepted size, so even a valid version is
    // refused.
    std::string padded = "VER. 1.102" + std::string(20000, ' ');
    const std::pair<const char *, std::string> replies[] = {
        {"not found", Http_Reply("404 Not Found", "VER. 1.102")},
        {"server error", Http_Reply("500 Internal Server Error", "VER. 1.102")},
        {"redirect not followed", Http_Reply("302 Found", "VER. 1.102", "Location: /elsewhere\r\n")},
        {"body over the bound", Http_Reply("200 OK", padded)},
        {"declared body over the bound",
         Http_Reply("200 OK", padded, "Content-Length: " + std::to_string(padded.size()) + "\r\n")},
        {"not HTTP", "VER. 1.102\r\n"},
        {"closed without reply", ""},
    };
    for (auto &[what, reply] : replies) {
        Loopback_Http_Server server(reply);
        Scoped_Env env("VELUNOR_SERVER", server.host_port().c_str());
        EXPECT_FALSE(Check_Version(Test_Settings())) << what;
        // At most one request per check: no retries, and the redirect is not followed.
        EXPECT_LE(server.requests().size(), 1u) << what;
    }

    // A port that refuses connections, tried after the loop so that each reply case gets its own
    // server.
    Refusing_Port refusing;
    Scoped_Env env("VELUNOR_SERVER", refusing.host_port().c_str());
    EXPECT_FALSE(Check_Version(Test_Settings())) << "refused connection";
}

TEST(SoftOptions, CheckVersionGivesUpOnASilentServer)
{
    Loopback_Http_Server server("", Loopback_Http_Server::Mode::Silent);
    Scoped_Env env("VELUNOR_SERVER", server.host_port().c_str());
    Version_Query_Settings s = Test_Settings();
    // A 300 ms total time-out against a server that never answers.
    s.total_timeout_ms = 300ms;
    auto start = Clock::now();
    EXPECT_FALSE(Check_Version(s));
    // Well under the 5 s of the other tests' settings, yet generous under load.
    EXPECT_LT(Clock::now() - start, 4s);
}

TEST(SoftOptions, RequestIsAPlainHttp10GetWithTheTwoHeaders)
{
    // The reply sets a cookie; neither request may send it back.
    Loopback_Http_Server server(Http_Reply("200 OK", "VER. 1.102", "Set-Cookie: session=1\r\n"));
    Scoped_Env env("VELUNOR_SERVER", server.host_port().c_str());
    // A proxy from the environment would refuse; the query must go direct.
    Refusing_Port proxy;
    std::string proxy_url = "http://" + proxy.host_port();
    Scoped_Env http_proxy("http_proxy", proxy_url.c_str());
    Scoped_Env all_proxy("ALL_PROXY", proxy_url.c_str());

    ASSERT_TRUE(Check_Version(Test_Settings()));
    // Two checks in a row, so the second request would show anything kept from the first.
    ASSERT_TRUE(Check_Version(Test_Settings()));
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string &r : requests) {
        SCOPED_TRACE(r);
        // The request line must be a GET for the fixed path over HTTP/1.0.
        EXPECT_EQ(r.substr(0, r.find("\r\n")), "GET /home/download/GetversionSW.asp?nomesw=RT40915 HTTP/1.0");
        EXPECT_NE(r.find("\r\nHost: " + server.host_port() + "\r\n"), std::string::npos);
        EXPECT_NE(r.find("\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"),
                  std::string::npos);
        EXPECT_NE(r.find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"), std::string::npos);
        // A case-sensitive search, so any Cookie header at all fails.
        EXPECT_EQ(r.find("Cookie"), std::string::npos);
        EXPECT_EQ(r.find("Authorization"), std::string::npos);
    }
}

TEST(SoftOptions, CheckVersionGivesUpWhenAbandoned)
{
    Loopback_Http_Server server("", Loopback_Http_Server::Mode::Silent);
    Scoped_Env env("VELUNOR_SERVER", server.host_port().c_str());
    Version_Query_Settings s = Test_Settings();
    s.connect_timeout_ms = 60s;
    s.total_timeout_ms = 60s;
    std::atomic<bool> abandon{false};
    // Check_Version is given the flag to watch; the closer thread sets it after 200 ms, far inside
    // the 60 s time-outs.
    s.abandon = &abandon;
    std::thread closer([&] {
        std::this_thread::sleep_for(200ms);
        abandon = true;
    });
    auto start = Clock::now();
    EXPECT_FALSE(Check_Version(s));
    // Joined before the time check, so the thread never outlives the atomic it writes.
    closer.join();
    // Ends long before the minute of its own time-outs.
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST(SoftOptions, WebAddressesFollowVelunorServer)
{
    {
        Scoped_Env env("VELUNOR_SERVER", nullptr);
        EXPECT_EQ(Web_Server_Host(), VELUNOR_DEFAULT_SERVER);
        EXPECT_EQ(Version_Query_Settings().server, VELUNOR_DEFAULT_SERVER);
    }
    {
        // An empty value counts as unset and gives the default host.
        Scoped_Env env("VELUNOR_SERVER", "");
        EXPECT_EQ(Web_Server_Host(), VELUNOR_DEFAULT_SERVER);
    }
    Scoped_Env env("VELUNOR_SERVER", "127.0.0.1:8080");
    EXPECT_EQ(Web_Base_Url(), "http://127.0.0.1:8080");
    EXPECT_EQ(Download_Page_Url(), "http://127.0.0.1:8080/Home/download/download.asp#GW40915");
    EXPECT_EQ(Home_Page_Url(), "http://127.0.0.1:8080/HOME/default.asp?frompg=RT40915");
}

namespace fs = std::filesystem;

TEST(SoftOptions, LanguageListTakesLngFilesAndLinksSortedWithoutRegardToCase)
{
    TempDir dir;
    // Only regular files, or links to them, that end exactly in lowercase .lng and do not start
    // with a dot are listed.
    for (const char *name : {"English.lng", "deutsch.lng", "Italiano.lng", "a.lng", "A.lng", ".hidden.lng",
                             "notes.txt", "UPPER.LNG", "lng", "English.lng.bak"})
        Write_All(dir.file(name), "STR12 = x\n");
    fs::create_directory(dir.file("Folder.lng"));
    fs::create_symlink("English.lng", dir.file("Linked.lng"));
    fs::create_symlink("missing.lng", dir.file("Dangling.lng"));
    fs::create_symlink("Folder.lng", dir.file("FolderLink.lng"));

    // Sorting ignores case; the case-equal names end up with "A.lng" before "a.lng".
    const std::vector<std::string> expected = {"A.lng",       "a.lng",        "deutsch.lng",
                                               "English.lng", "Italiano.lng", "Linked.lng"};
    EXPECT_EQ(Create_Lang_List(dir.path()), expected);
    // A missing directory gives an empty list.
    EXPECT_TRUE(Create_Lang_List(dir.file("absent")).empty());
    // Lang_Name_Of drops the .lng extension.
    EXPECT_EQ(Lang_Name_Of("deutsch.lng"), "deutsch");
}

TEST(SoftOptions, LanguagePagesOfSixSlots)
{
    struct Case {
        int count, page;
        TLang_Page expected;
    };
    // The fields are Pages, Prev_Shown, Next_Shown, First and Shown_Slots. For example, 13 files
    // on page 2 give 3 pages, both arrows, first index 6 and 6 slots, while page 3 shows only the
    // 13th file.
    const Case cases[] = {
        {7, 1, {2, false, true, 0, 6}}, {7, 2, {2, true, false, 6, 1}},   {6, 1, {1, false, false, 0, 6}},
        {0, 1, {0, false, true, 0, 0}}, {1, 1, {1, false, false, 0, 1}},  {12, 2, {2, true, false, 6, 6}},
        {13, 2, {3, true, true, 6, 6}}, {13, 3, {3, true, false, 12, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " files, page " + std::to_string(c.page));
        TLang_Page p = Lang_Page(c.count, c.page);
        EXPECT_EQ(p.Pages, c.expected.Pages);
        EXPECT_EQ(p.Prev_Shown, c.expected.Prev_Shown);
        EXPECT_EQ(p.Next_Shown, c.expected.Next_Shown);
        EXPECT_EQ(p.First, c.expected.First);
        EXPECT_EQ(p.Shown_Slots, c.expected.Shown_Slots);
    }
    // Next goes on while there is a page, Previous back down to page 1.
    EXPECT_EQ(Turn_Lang_Page(1, 2, true), 2);
    EXPECT_EQ(Turn_Lang_Page(2, 2, true), 2);
    // With zero pages, Next stays on page 1.
    EXPECT_EQ(Turn_Lang_Page(1, 0, true), 1);
    EXPECT_EQ(Turn_Lang_Page(2, 2, false), 1);
    EXPECT_EQ(Turn_Lang_Page(1, 2, false), 1);
}

TEST(SoftOptions, FlagPictureIsTheLanguagesOwnElseTheDefaultElseNone)
{
    TempDir dir;
    Write_All(dir.file("Italiano.bmp"), "BM");
    EXPECT_EQ(Flag_Picture_File(dir.path(), "Italiano"), dir.file("Italiano.bmp"));
    // With no picture of its own and no default, the result is an empty string.
    EXPECT_EQ(Flag_Picture_File(dir.path(), "deutsch"), "");
    Write_All(dir.file("DefaultFlag.bmp"), "BM");
    EXPECT_EQ(Flag_Picture_File(dir.path(), "deutsch"), dir.file("DefaultFlag.bmp"));
    fs::create_directory(dir.file("Folder.bmp"));
    // A directory with the picture's name is not taken, so the default is used.
    EXPECT_EQ(Flag_Picture_File(dir.path(), "Folder"), dir.file("DefaultFlag.bmp"));
}

// The English.lng delivered beside the programs sets every entry that has a
// text to exactly its default, so loading it changes nothing.
TEST(SoftOptions, DeliveredEnglishFileEqualsTheDefaults)
{
    const std::string english = std::string(BIN_DIR) + "/LANGUAGE/English.lng";
    ASSERT_TRUE(fs::is_regular_file(english));
    ASSERT_TRUE(fs::is_regular_file(std::string(BIN_DIR) + "/LANGUAGE/DefaultFlag.bmp"));

    Reset_App_State();
    // Every slot starts as "unset", so entries the file leaves alone can be told from entries it
    // sets.
    App.Lang_Strings.assign(Lang_Table_Size, "unset");
    App.Lang_Count = Lang_Table_Size;
    ASSERT_TRUE(Load_Lng_File(english));
    for (int i = 0; i < Lang_Table_Size; ++i) {
        const std::string def = Default_Lang_Text(i);
        // Entries whose default is a single space must stay untouched, so the file has no text for
        // them.
        EXPECT_EQ(App.Lang_Strings[i], def == " " ? "unset" : def) << "entry " << i;
    }

    // Second pass: loading the file over the real defaults must change nothing.
    Load_Default_Texts();
    const std::vector<std::string> defaults = App.Lang_Strings;
    ASSERT_TRUE(Load_Lng_File(english));
    EXPECT_EQ(App.Lang_Strings, defaults);
    // Reset again so the global App state does not carry into later tests.
    Reset_App_State();
}

} // namespace
