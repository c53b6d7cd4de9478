/*
 * Tests start-up and the settings file Velunor.xml in the program folder. Start_Up derives the
 * MASTER, PROJECTS and LANGUAGE folders from the program folder and creates them, resets run-time
 * state, and reads the settings through Read_Setting. It then reopens the remembered configuration
 * if its folder exists inside PROJECTS, and loads the chosen language. Reading is forgiving: each
 * value is taken on its own, and anything unreadable leaves the defaults. Save_Setting writes the
 * exact document, replacing the previous file, and throws File_Error naming the path when it
 * cannot.
 */
#include "AtomicFile.h"
#include "TempDir.h"
#include "ULanguage.h"
#include "XmlFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool Is_Dir(const std::string &path)
{
    struct stat st {
    };
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Settings_Xml(const std::string &name, const std::string &ip, const std::string &lang,
                         const std::string &internet, const std::string &update)
{
    // Builds the document in the exact element order Save_Setting writes, with no declaration or
    // whitespace; values go in unescaped, so callers pass escaped text where needed.
    return "<Conf_Settings><lastproj><projectname>" + name +
           "</projectname></lastproj><lastipadd><ipaddress>" + ip +
           "</ipaddress></lastipadd><lastlang><language>" + lang +
           "</language></lastlang><lastinternet><enable_internet>" + internet +
           "</enable_internet><enable_update>" + update + "</enable_update></lastinternet></Conf_Settings>";
}

const std::string Default_File = Settings_Xml("", "192.168.2.205", "English", "0", "0");

class Settings : public ::testing::Test
{
  protected:
    void SetUp() override { Reset_App_State(); }
    void TearDown() override { Reset_App_State(); }
    std::string Settings_File() const { return dir.file("Velunor.xml"); }
    TempDir dir;
};

TEST_F(Settings, FirstStartInEmptyFolder)
{
    // The program folder is given with a trailing slash; the stored paths have it removed.
    TStart_Result r = Start_Up(dir.path() + "/");
    EXPECT_EQ(App.Program_Dir, dir.path());
    EXPECT_EQ(App.Master_Dir, dir.path() + "/MASTER");
    EXPECT_EQ(App.Projects_Dir, dir.path() + "/PROJECTS");
    EXPECT_EQ(App.Language_Dir, dir.path() + "/LANGUAGE");
    EXPECT_TRUE(Is_Dir(App.Master_Dir));
    EXPECT_TRUE(Is_Dir(App.Projects_Dir));
    EXPECT_TRUE(Is_Dir(App.Language_Dir));
    EXPECT_FALSE(r.Conf_Open);
    EXPECT_FALSE(r.Timer_Update_Enabled);
    EXPECT_EQ(App.Active_Conf_Name, "");
    EXPECT_EQ(App.Active_Conf_Dir, "");
    // With no open configuration, Active_Conf_Dir is empty, so ParGen_File is just "/ParGen.xml".
    EXPECT_EQ(App.ParGen_File, "/ParGen.xml");
    EXPECT_EQ(App.Language_Name, "English");
    EXPECT_EQ(App.Last_IP_Address, "192.168.2.205");
    EXPECT_FALSE(App.Internet_Enabled);
    EXPECT_FALSE(App.Update_Check_Enabled);
    EXPECT_EQ(App.App_Title, "Brevant - Velunor RT40915 - M-Bus Slave / Serial ");
    EXPECT_EQ(App.App_SW_Code, "RT40915");
    EXPECT_EQ(App.App_SW_Desc, "M-Bus Slave / Serial - Converter");
    EXPECT_EQ(App.Lang_Count, 300);
    EXPECT_EQ(App.Lang_Strings[0], "Begin");
    EXPECT_FALSE(::access(Settings_File().c_str(), F_OK) == 0) << "start-up must not write settings";

    Save_Setting();
    // Saving the untouched start-up state writes the default document.
    EXPECT_EQ(Read_All(Settings_File()), Default_File);
}

TEST_F(Settings, StartUpResetsRunTimeStateAndAppliesLanguage)
{
    ::mkdir(dir.file("LANGUAGE").c_str(), 0755);
    Write_All(dir.file("LANGUAGE/Deutsch.lng"), "STR12 = Informationen");
    Write_All(Settings_File(), Settings_Xml("", "10.0.0.1", "Deutsch", "0", "0"));
    // Stale run-time values that Start_Up must reset.
    App.Eth_Update_Option = 2;
    App.Eth_Update_Read_Back = false;
    App.App_Title = "other";
    // 400 stale entries are there to show that the table is rebuilt at 300.
    App.Lang_Strings.assign(400, "stale");
    Start_Up(dir.path());
    EXPECT_EQ(App.Eth_Update_Option, 0);
    EXPECT_TRUE(App.Eth_Update_Read_Back);
    EXPECT_EQ(App.App_Title, "Brevant - Velunor RT40915 - M-Bus Slave / Serial ");
    EXPECT_EQ(App.Language_Name, "Deutsch");
    EXPECT_EQ(App.Last_IP_Address, "10.0.0.1");
    ASSERT_EQ(App.Lang_Strings.size(), 300u);
    EXPECT_EQ(App.Lang_Strings[12], "Informationen");
    // Entry 13 is not in Deutsch.lng and keeps its English text.
    EXPECT_EQ(App.Lang_Strings[13], "Options");
}

TEST_F(Settings, VersionTimerOnlyWhenBothFlagsAreOne)
{
    struct {
        const char *internet, *update;
        bool timer;
    } cases[] = {{"1", "1", true}, {"1", "0", false}, {"0", "1", false}, {"1", "", false}};
    for (auto &c : cases) {
        // Each case starts from a reset, since Start_Up changes the global state.
        Reset_App_State();
        Write_All(Settings_File(), Settings_Xml("", "1.2.3.4", "English", c.internet, c.update));
        TStart_Result r = Start_Up(dir.path());
        EXPECT_EQ(r.Timer_Update_Enabled, c.timer) << c.internet << "/" << c.update;
        EXPECT_EQ(App.Internet_Enabled, std::string(c.internet) == "1");
    }
}

struct TRead_Case {
    const char *what;
    std::string file;
    std::string name, ip, lang;
    bool internet, update;
};

TEST_F(Settings, ReadingTakesEachValueOnItsOwn)
{
    const std::string dflt_ip = "192.168.2.205";
    // The cases pin the reading rule. A flag is on only for exactly "1". Texts are kept untrimmed,
    // and an empty or self-closed element gives "" instead of the default. The first node is taken
    // as root whatever its name, so a declaration or comment first leaves every value at its
    // default. Groups must be direct children with exact case, and the first group and first value
    // win. CDATA and entities are decoded. A value holding a child or comment, like malformed or
    // junk files, leaves the default.
    const TRead_Case cases[] = {
        {"all values", Settings_Xml("Line1", "10.1.2.3", "Deutsch", "1", "1"), "Line1", "10.1.2.3", "Deutsch",
         true, true},
        {"flags need exactly 1", Settings_Xml("a", "b", "c", "true", "yes"), "a", "b", "c", false, false},
        {"flag with blanks", Settings_Xml("a", "b", "c", " 1", "1 "), "a", "b", "c", false, false},
        {"texts are not trimmed", Settings_Xml(" a ", " ", "c", "1", "0"), " a ", " ", "c", true, false},
        {"empty elements", Settings_Xml("", "", "", "", ""), "", "", "", false, false},
        {"self-closed elements",
         "<Conf_Settings><lastproj><projectname/></lastproj><lastipadd><ipaddress/></lastipadd></"
         "Conf_Settings>",
         "", "", "English", false, false},
        {"missing lastinternet group",
         "<Conf_Settings><lastproj><projectname>P</projectname></lastproj><lastipadd><ipaddress>1.1.1.1"
         "</ipaddress></lastipadd><lastlang><language>Italiano</language></lastlang></Conf_Settings>",
         "P", "1.1.1.1", "Italiano", false, false},
        {"root name plays no part", "<Other><lastlang><language>Deutsch</language></lastlang></Other>", "",
         dflt_ip, "Deutsch", false, false},
        {"declaration first", "<?xml version=\"1.0\"?>" + Settings_Xml("P", "1.1.1.1", "Deutsch", "1", "1"),
         "", dflt_ip, "English", false, false},
        {"comment first", "<!-- saved -->" + Settings_Xml("P", "1.1.1.1", "Deutsch", "1", "1"), "", dflt_ip,
         "English", false, false},
        {"element case counts",
         "<Conf_Settings><LastProj><projectname>P</projectname></LastProj><lastlang><Language>D</Language>"
         "</lastlang></Conf_Settings>",
         "", dflt_ip, "English", false, false},
        {"value with child element or comment",
         "<Conf_Settings><lastproj><projectname>P<b/></projectname></"
         "lastproj><lastipadd><ipaddress>1<!--c-->2"
         "</ipaddress></lastipadd><lastlang><language>Deutsch</language></lastlang></Conf_Settings>",
         "", dflt_ip, "Deutsch", false, false},
        {"first group and first value win",
         "<Conf_Settings><?lastproj "
         "pi?><lastproj><x/><projectname>A</projectname><projectname>B</projectname>"
         "</lastproj><lastproj><projectname>C</projectname></lastproj></Conf_Settings>",
         "A", dflt_ip, "English", false, false},
        {"CDATA and entities",
         "<Conf_Settings><lastproj><projectname><![CDATA[<P>]]></projectname></lastproj><lastlang><language>"
         "a&amp;b</language></lastlang></Conf_Settings>",
         "<P>", dflt_ip, "a&b", false, false},
        {"groups nested deeper are not found",
         "<Conf_Settings><x><lastlang><language>Deutsch</language></lastlang></x></Conf_Settings>", "",
         dflt_ip, "English", false, false},
        {"malformed", "<Conf_Settings><lastproj><projectname>P</lastproj>", "", dflt_ip, "English", false,
         false},
        {"empty file", "", "", dflt_ip, "English", false, false},
        {"binary junk", std::string("\x00\xFF\x3C\x01\x80garbage\x00", 13), "", dflt_ip, "English", false,
         false},
        {"text only", "hello", "", dflt_ip, "English", false, false},
    };
    for (const TRead_Case &c : cases) {
        Reset_App_State();
        App.Program_Dir = dir.path();
        // Stale values show that Read_Setting sets every value to its default before reading, for
        // instance an empty name from an empty file.
        App.Active_Conf_Name = "stale";
        App.Language_Name = "stale";
        Write_All(Settings_File(), c.file);
        Read_Setting();
        EXPECT_EQ(App.Active_Conf_Name, c.name) << c.what;
        EXPECT_EQ(App.Last_IP_Address, c.ip) << c.what;
        EXPECT_EQ(App.Language_Name, c.lang) << c.what;
        EXPECT_EQ(App.Internet_Enabled, c.internet) << c.what;
        EXPECT_EQ(App.Update_Check_Enabled, c.update) << c.what;
        // Version_Timer_Wanted agrees with both flags being on.
        EXPECT_EQ(Version_Timer_Wanted(), c.internet && c.update) << c.what;
    }
}

TEST_F(Settings, SettingsPathThatIsAFolderCountsAsMissing)
{
    ::mkdir(Settings_File().c_str(), 0755);
    App.Program_Dir = dir.path();
    App.Active_Conf_Name = "stale";
    App.Active_Conf_Dir = "/stale";
    App.Internet_Enabled = true;
    Read_Setting();
    EXPECT_EQ(App.Active_Conf_Name, "");
    // The configuration folder is cleared along with the name.
    EXPECT_EQ(App.Active_Conf_Dir, "");
    EXPECT_FALSE(App.Internet_Enabled);
}

TEST_F(Settings, RestoresExistingConfiguration)
{
    ::mkdir(dir.file("PROJECTS").c_str(), 0755);
    ::mkdir(dir.file("PROJECTS/Line1").c_str(), 0755);
    Write_All(Settings_File(), Settings_Xml("Line1", "1.2.3.4", "English", "0", "0"));
    TStart_Result r = Start_Up(dir.path());
    EXPECT_TRUE(r.Conf_Open);
    EXPECT_EQ(App.Active_Conf_Name, "Line1");
    // A remembered name whose folder exists under PROJECTS is reopened, and ParGen.xml is taken
    // from inside it.
    EXPECT_EQ(App.Active_Conf_Dir, dir.path() + "/PROJECTS/Line1");
    EXPECT_EQ(App.ParGen_File, dir.path() + "/PROJECTS/Line1/ParGen.xml");
}

TEST_F(Settings, DeletedConfigurationKeepsNameButIsNotOpen)
{
    // No PROJECTS/Line1 folder exists.
    Write_All(Settings_File(), Settings_Xml("Line1", "1.2.3.4", "English", "1", "0"));
    TStart_Result r = Start_Up(dir.path());
    EXPECT_FALSE(r.Conf_Open);
    EXPECT_EQ(App.Active_Conf_Name, "Line1");
    EXPECT_EQ(App.Active_Conf_Dir, "");
    EXPECT_EQ(App.ParGen_File, "/ParGen.xml");
    Save_Setting();
    // The name is kept and saved again even though nothing was opened.
    EXPECT_EQ(Read_All(Settings_File()), Settings_Xml("Line1", "1.2.3.4", "English", "1", "0"));
}

TEST_F(Settings, RememberedNameMustStayInsideProjects)
{
    // Existing folders reachable only by leaving PROJECTS are not restored.
    ::mkdir(dir.file("PROJECTS").c_str(), 0755);
    ::mkdir(dir.file("PROJECTS/a").c_str(), 0755);
    ::mkdir(dir.file("outside").c_str(), 0755);
    // "../outside" leads out of PROJECTS, and "a/..", ".." and "." resolve to PROJECTS or above;
    // even "a/", naming the existing PROJECTS/a, is refused.
    for (const char *name : {"../outside", "a/..", "..", ".", "a/"}) {
        Reset_App_State();
        Write_All(Settings_File(), Settings_Xml(name, "1.2.3.4", "English", "0", "0"));
        EXPECT_FALSE(Start_Up(dir.path()).Conf_Open) << name;
        EXPECT_EQ(App.Active_Conf_Dir, "") << name;
        // The name itself is kept as it was read.
        EXPECT_EQ(App.Active_Conf_Name, name);
    }
}

TEST_F(Settings, MissingLanguageIsSavedAsEnglish)
{
    // Klingon.lng does not exist, so the language falls back to English, and that is what gets
    // saved.
    Write_All(Settings_File(), Settings_Xml("", "1.2.3.4", "Klingon", "0", "0"));
    Start_Up(dir.path());
    EXPECT_EQ(App.Language_Name, "English");
    Save_Setting();
    EXPECT_EQ(Read_All(Settings_File()), Settings_Xml("", "1.2.3.4", "English", "0", "0"));
}

TEST_F(Settings, SaveWritesExactDocumentAndRoundTrips)
{
    App.Program_Dir = dir.path();
    // Characters that need escaping in XML text are included; < > & are escaped in the file while
    // the quote stays as it is.
    App.Active_Conf_Name = "Linea \xC3\xA0 <1> & \"2\"";
    // The blanks around the IP are kept as written.
    App.Last_IP_Address = " 10.0.0.7 ";
    App.Language_Name = "Fran\xC3\xA7"
                        "ais";
    App.Internet_Enabled = true;
    App.Update_Check_Enabled = false;
    Save_Setting();
    const std::string first = Read_All(Settings_File());
    EXPECT_EQ(first, Settings_Xml("Linea \xC3\xA0 &lt;1&gt; &amp; \"2\"", " 10.0.0.7 ",
                                  "Fran\xC3\xA7"
                                  "ais",
                                  "1", "0"));

    Reset_App_State();
    App.Program_Dir = dir.path();
    Read_Setting();
    EXPECT_EQ(App.Active_Conf_Name, "Linea \xC3\xA0 <1> & \"2\"");
    EXPECT_EQ(App.Last_IP_Address, " 10.0.0.7 ");
    EXPECT_EQ(App.Language_Name, "Fran\xC3\xA7"
                                 "ais");
    EXPECT_TRUE(App.Internet_Enabled);
    EXPECT_FALSE(App.Update_Check_Enabled);
    Save_Setting();
    // A second save after reading back is byte for byte the same as the first.
    EXPECT_EQ(Read_All(Settings_File()), first);
}

TEST_F(Settings, SaveIntoUnwritablePlaceThrowsNamingThePath)
{
    Write_All(dir.file("plainfile"), "x");
    // Neither a missing parent folder nor a plain file in place of the program folder can hold
    // Velunor.xml.
    for (std::string program_dir : {dir.file("no/such/folder"), dir.file("plainfile")}) {
        App.Program_Dir = program_dir;
        const std::string path = program_dir + "/Velunor.xml";
        try {
            Save_Setting();
            ADD_FAILURE() << "no error for " << path;
        } catch (const File_Error &e) {
            // The reported path is the program folder with "/Velunor.xml" appended.
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST_F(Settings, SaveReplacesPreviousFileWithoutLeftovers)
{
    App.Program_Dir = dir.path();
    Write_All(Settings_File(), "<old/>");
    Save_Setting();
    EXPECT_EQ(Read_All(Settings_File()), Default_File);
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // Only Velunor.xml remains in the folder.
    EXPECT_EQ(names, std::vector<std::string>{"Velunor.xml"});
}

TEST_F(Settings, UnusableProgramFolderStillStarts)
{
    Write_All(dir.file("plainfile"), "x");
    for (std::string program_dir : {dir.file("missing"), dir.file("plainfile")}) {
        Reset_App_State();
        TStart_Result r = Start_Up(program_dir);
        EXPECT_FALSE(r.Conf_Open);
        // No folders are created when the program folder is missing or is a file, yet start-up
        // still falls back to defaults and English.
        EXPECT_FALSE(Is_Dir(App.Master_Dir));
        EXPECT_EQ(App.Language_Name, "English");
        EXPECT_EQ(App.Lang_Count, 300);
        // Only saving fails, with File_Error.
        EXPECT_THROW(Save_Setting(), File_Error);
    }
}

TEST_F(Settings, ExecutableDirIsTheFolderOfThisProgram)
{
    // The result is absolute and has no trailing slash, and it holds the running test binary
    // test_language.
    std::string d = Executable_Dir();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.front(), '/');
    EXPECT_NE(d.back(), '/');
    EXPECT_EQ(::access((d + "/test_language").c_str(), X_OK), 0) << d;
}

} // namespace

namespace
{

// Hostile things in the place of Velunor.xml. Each leaves every setting at its
// default, at once: nothing of a huge file is read.
TEST_F(Settings, HostileSettingsFilesGiveDefaultsAtOnce)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &path)> make;
    };
    const Case cases[] = {
        {"huge sparse file",
         [](const std::string &p) {
             Write_All(p, Settings_Xml("Line1", "1.2.3.4", "Deutsch", "1", "1"));
             // truncate turns the file into a 2 GiB sparse file whose start is a valid document;
             // none of it may be read.
             ASSERT_EQ(::truncate(p.c_str(), 2LL * 1024 * 1024 * 1024), 0);
         }},
        {"just above the bound",
         [](const std::string &p) {
             // A valid document padded with a comment just past Max_Xml_File_Bytes is refused for
             // its size alone.
             Write_All(p, Settings_Xml("Line1", "1.2.3.4", "Deutsch", "1", "1") + "<!--" +
                              std::string(Max_Xml_File_Bytes, 'x') + "-->");
         }},
        {"fifo", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"link loop", [](const std::string &p) { ASSERT_EQ(::symlink(p.c_str(), p.c_str()), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset_App_State();
        // remove deletes whatever the previous case left there, whether file, fifo or link itself.
        std::filesystem::remove(Settings_File());
        c.make(Settings_File());
        App.Program_Dir = dir.path();
        // Internet_Enabled is set so the check can show that it was reset to off.
        App.Internet_Enabled = true;
        Read_Setting();
        EXPECT_EQ(App.Active_Conf_Name, "");
        EXPECT_EQ(App.Last_IP_Address, "192.168.2.205");
        EXPECT_EQ(App.Language_Name, "English");
        EXPECT_FALSE(App.Internet_Enabled);
    }
}

TEST_F(Settings, LanguageNameLeadingOutOfTheLanguageFolderGivesEnglish)
{
    std::filesystem::create_directories(dir.file("LANGUAGE"));
    std::filesystem::create_directories(dir.file("other"));
    Write_All(dir.file("x.lng"), "STR0 = Outside\n");
    Write_All(dir.file("other/x.lng"), "STR0 = Outside\n");
    Write_All(dir.file("LANGUAGE/English.lng"), "STR0 = Begin here\n");
    // Names that lead out of LANGUAGE, an absolute name and an empty name all fall back to
    // English.
    for (const char *name : {"../x", "../other/x", "..", ".", "/x", ""}) {
        SCOPED_TRACE(name);
        Reset_App_State();
        App.Program_Dir = dir.path();
        App.Language_Dir = dir.file("LANGUAGE");
        App.Language_Name = name;
        Load_Language();
        EXPECT_EQ(App.Language_Name, "English");
        // English.lng inside LANGUAGE is loaded, never an x.lng outside it.
        EXPECT_EQ(Lang_Text(0), "Begin here");
    }
}

} // namespace
