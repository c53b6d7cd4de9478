/*
 * Tests the language table, which holds 300 English entries that language files overlay.
 * Load_Default_Texts fills the table, and Load_Lng_File applies "STRn = text" lines from a file in
 * Windows-1252, UTF-8 with a mark, or UTF-16 with a mark. Load_Language picks the file named by
 * App.Language_Name and falls back to English. The fixture resets the global App state around each
 * test, points Language_Dir at a temporary folder and loads the defaults, so Changes() can report
 * exactly which entries a file altered.
 */
#include "LngTestSupport.h"
#include "TempDir.h"
#include "ULanguage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A value that starts with a pilcrow keeps everything up to the next pilcrow, so "¶Opened: ¶"
// gives "Opened: " and "¶¶" gives an empty text. Without that leading pilcrow, a pilcrow cuts the
// value, as in "a¶b", which gives "a".
const std::string Pilcrow = "\xC2\xB6"; // U+00B6 in UTF-8

class LngFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Reset_App_State();
        // Language_Dir is set before any load so that Load_Language looks only in the temporary
        // folder.
        App.Language_Dir = dir.path();
        Load_Default_Texts();
    }
    void TearDown() override { Reset_App_State(); }

    // Loads bytes as a language file over the defaults.
    bool Load(const std::string &bytes)
    {
        Write_All(dir.file("t.lng"), bytes);
        // The defaults are reloaded before every load, so each file is applied to a fresh English
        // table and earlier loads leave nothing behind.
        Load_Default_Texts();
        return Load_Lng_File(dir.file("t.lng"));
    }

    // Entries that differ from the English defaults.
    static std::map<int, std::string> Changes()
    {
        std::map<int, std::string> out;
        // Compares each entry with Default_Lang_Text of the same index, so only entries a file
        // actually altered appear.
        for (int i = 0; i < static_cast<int>(App.Lang_Strings.size()); ++i)
            if (App.Lang_Strings[i] != Default_Lang_Text(i))
                out[i] = App.Lang_Strings[i];
        return out;
    }

    TempDir dir;
};

TEST_F(LngFile, DefaultTableHasListedTextsAndBlankSpares)
{
    ASSERT_EQ(App.Lang_Count, 300);
    ASSERT_EQ(App.Lang_Strings.size(), 300u);
    EXPECT_EQ(App.Lang_Strings[0], "Begin");
    EXPECT_EQ(App.Lang_Strings[9], "None Configuration Opened ");
    EXPECT_EQ(App.Lang_Strings[19], "New Version Available. Click Here for more Details");
    EXPECT_EQ(App.Lang_Strings[35], "List of Avaliable Configurations");
    EXPECT_EQ(App.Lang_Strings[44], " / ");
    EXPECT_EQ(App.Lang_Strings[78], " Serial ");
    EXPECT_EQ(App.Lang_Strings[106], "Error Ethernet!! GATEWAY IP 4 must be between 0 and 255");
    EXPECT_EQ(App.Lang_Strings[200], "Update Device by Serial");
    EXPECT_EQ(App.Lang_Strings[229], "Serch Brevant Device in Network");
    EXPECT_EQ(App.Lang_Strings[237], "Error!!! Check the Ip Address");
    // The port texts added after the described ones start at 238.
    EXPECT_EQ(App.Lang_Strings[238], "Built-in serial port");
    EXPECT_EQ(App.Lang_Strings[247], "%1 does not exist.");
    // Spares are exactly 22-24, 107-199, 248-299 and hold one blank.
    for (int i = 0; i < 300; ++i) {
        // Spares hold a single blank, and no listed text is a single blank.
        bool spare = (i >= 22 && i <= 24) || (i >= 107 && i <= 199) || i >= 248;
        EXPECT_EQ(App.Lang_Strings[i] == " ", spare) << "entry " << i;
    }
    // Indexes outside 0 to 299 give an empty text instead of failing.
    EXPECT_EQ(Lang_Text(300), "");
    EXPECT_EQ(Lang_Text(-1), "");
    EXPECT_EQ(Lang_Text(12), "Information");
}

TEST_F(LngFile, DefaultsReplaceWhateverWasLoaded)
{
    // The table is shrunk to five entries to show that Load_Default_Texts restores the full size.
    App.Lang_Strings.assign(5, "x");
    App.Lang_Count = 5;
    Load_Default_Texts();
    EXPECT_EQ(App.Lang_Strings.size(), 300u);
    EXPECT_TRUE(Changes().empty());
}

struct TLine_Case {
    std::string line; // UTF-8
    std::map<int, std::string> changes;
};

const std::vector<TLine_Case> &Line_Cases()
{
    // Each line is paired with the entries it should change. The line must start with STR in
    // capitals after blanks. The index is the text from after STR up to one character before the
    // first '=', read by the int rule, so STR12=Info sets entry 1 and STR5=Info sets nothing. The
    // value follows that '=', is trimmed of blanks and control characters and ends at /#/; an
    // empty value changes nothing.
    static const std::vector<TLine_Case> cases = {
        {"STR12 = Info", {{12, "Info"}}},
        {"STR 12 = Info", {{12, "Info"}}},
        {"STR12=Info", {{1, "Info"}}},
        {"STR5=Info", {}},
        {"str12 = Info", {}},
        {"STR12 Info", {}},
        {"STR300 = x", {}},
        {"STR-1 = x", {}},
        {"STR299 = x", {{299, "x"}}},
        {"STR12 = ", {}},
        {"STR12 = Text /#/ remark", {{12, "Text"}}},
        {"STR12 = /#/ remark", {}},
        {"STR11 = " + Pilcrow + "Opened: " + Pilcrow, {{11, "Opened: "}}},
        {"STR11 = a" + Pilcrow + "b", {{11, "a"}}},
        {"STR11 = " + Pilcrow + Pilcrow, {{11, ""}}},
        // Further shapes the rule implies.
        {" \t STR12 = Info \t ", {{12, "Info"}}},
        {"STR12 = \x01Info\x1F", {{12, "Info"}}},
        {"STR$C = Hex", {{12, "Hex"}}},
        {"STR 0x0c = Hex", {{12, "Hex"}}},
        {"STR+7 = Plus", {{7, "Plus"}}},
        {"STR0 = Zero", {{0, "Zero"}}},
        {"STR1 2 = x", {}},
        {"STR99999999999 = x", {}},
        {"STRSTR12 = x", {}},
        {"STR = x", {}},
        {"STR12 = a=b", {{12, "a=b"}}},
        {"STR12 == x", {{12, "= x"}}},
        {"STR12== x", {{1, "= x"}}},
        {"STR12 = x /#/ a /#/ b", {{12, "x"}}},
        {"STR12 = " + Pilcrow, {{12, ""}}},
        {"STR12 = " + Pilcrow + " keep " + Pilcrow + " /#/ r", {{12, " keep "}}},
        {"STR12 = a /#/" + Pilcrow, {{12, "a"}}},
        {"STR12 = Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC",
         {{12, "Gr\xC3\xB6\xC3\x9F"
               "e \xE2\x82\xAC"}}},
        {"[Heading] STR12 = x", {}},
    };
    return cases;
}

// Every line shape, in every encoding and with every kind of line end; the
// line sits between a heading and a last line without line end.
TEST_F(LngFile, LineShapesInEveryEncodingAndLineEnd)
{
    // Every line case is tried in four encodings with three kinds of line end.
    const TEnc encodings[] = {TEnc::Cp1252, TEnc::Utf8_Bom, TEnc::Utf16_Le, TEnc::Utf16_Be};
    const char *line_ends[] = {"\r\n", "\n", "\r"};
    for (TEnc enc : encodings) {
        for (const char *eol : line_ends) {
            for (const TLine_Case &c : Line_Cases()) {
                // The heading line must change nothing, and STR2 on a last line without a line end
                // shows that the final line is read too.
                std::string text = std::string("[Language]") + eol + c.line + eol + "STR2 = Last";
                ASSERT_TRUE(Load(Encode(text, enc)));
                std::map<int, std::string> expected = c.changes;
                // Entry 2, set by the last line, is added to what each case expects.
                if (!expected.count(2))
                    expected[2] = "Last";
                EXPECT_EQ(Changes(), expected)
                    << Enc_Name(enc) << ", line end " << (eol[0] == '\r' ? eol[1] ? "CR LF" : "CR" : "LF")
                    << ", line \"" << c.line << "\"";
            }
        }
    }
}

TEST_F(LngFile, LaterLineForSameIndexWinsAndEmptyLinesAreIgnored)
{
    // "\n\n\r\n" and "\r\r" make empty lines, which shows that a lone CR also ends a line.
    ASSERT_TRUE(Load("STR12 = First\n\n\r\nSTR12 = Second\r\rSTR13 = Other\n"));
    EXPECT_EQ(Changes(), (std::map<int, std::string>{{12, "Second"}, {13, "Other"}}));
}

TEST_F(LngFile, CharactersOutsideTheBasicPlaneSurviveUnicodeFiles)
{
    // U+1F600 is four bytes in UTF-8; in UTF-16 it becomes a surrogate pair that must be joined
    // back into one character.
    const std::string smile = "\xF0\x9F\x98\x80";
    for (TEnc enc : {TEnc::Utf8_Bom, TEnc::Utf16_Le, TEnc::Utf16_Be}) {
        ASSERT_TRUE(Load(Encode("STR12 = a" + smile + "b", enc)));
        EXPECT_EQ(App.Lang_Strings[12], "a" + smile + "b") << Enc_Name(enc);
    }
}

TEST_F(LngFile, FileWithoutMarkIsWindows1252)
{
    // 0xB6 delimits, 0x80 is the euro sign, 0xE4 a-umlaut; a UTF-8 file without
    // a mark is read byte by byte too.
    ASSERT_TRUE(Load("STR12 = \xB6\x80 \xE4 \xB6\r\nSTR13 = \xC2\xB6x\xC2\xB6"));
    // The euro sign and a-umlaut come out as UTF-8, and the trailing blank survives because it
    // lies inside the pilcrows.
    EXPECT_EQ(App.Lang_Strings[12], "\xE2\x82\xAC \xC3\xA4 ");
    EXPECT_EQ(App.Lang_Strings[13], "\xC3\x82"); // "Â", cut at the first 0xB6
    // Bytes without a character in 1252 keep their value.
    ASSERT_TRUE(Load("STR12 = a\x81"
                     "b"));
    // 0x81 has no character in 1252 and becomes U+0081, which is C2 81 in UTF-8.
    EXPECT_EQ(App.Lang_Strings[12], "a\xC2\x81"
                                    "b");
}

TEST_F(LngFile, InvalidSequencesAreReplacedNotFatal)
{
    // U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    struct {
        std::string bytes;
        const char *what;
        // The value must end with last: "b" shows that decoding resumes after the bad sequence,
        // and an odd byte at the end leaves the replacement character last.
        std::string last = "b";
    } cases[] = {
        {"\xEF\xBB\xBFSTR12 = a\xFF"
         "b",
         "UTF-8 invalid byte"},
        {"\xEF\xBB\xBFSTR12 = a\xC0\xAF"
         "b",
         "UTF-8 overlong"},
        {"\xEF\xBB\xBFSTR12 = a\xED\xA0\x80"
         "b",
         "UTF-8 surrogate"},
        {"\xEF\xBB\xBFSTR12 = a\xE2\x82"
         "b",
         "UTF-8 cut sequence"},
        {"\xEF\xBB\xBFSTR12 = a\xF4\x90\x80\x80"
         "b",
         "UTF-8 above U+10FFFF"},
        {Encode("STR12 = a", TEnc::Utf16_Le) + std::string("\x00\xD8", 2) + std::string("b\0", 2),
         "UTF-16 LE lone high surrogate"},
        {Encode("STR12 = a", TEnc::Utf16_Be) + std::string("\xDC\x00", 2) + std::string("\0b", 2),
         "UTF-16 BE lone low surrogate"},
        {Encode("STR12 = ab", TEnc::Utf16_Le) + "\x41", "UTF-16 odd byte at end", replacement},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(Load(c.bytes)) << c.what;
        const std::string &v = App.Lang_Strings[12];
        EXPECT_TRUE(Is_Valid_Utf8(v)) << c.what;
        EXPECT_EQ(v.substr(0, 1), "a") << c.what;
        // More than two bytes means something stands in for the bad sequence between "a" and the
        // end, rather than it being dropped silently.
        EXPECT_GT(v.size(), 2u) << c.what;
        EXPECT_EQ(v.substr(v.size() - c.last.size()), c.last) << c.what;
        // Only entry 12 changes, so the bad bytes neither end the line early nor spill into other
        // entries.
        EXPECT_EQ(Changes().size(), 1u) << c.what;
    }
}

TEST_F(LngFile, BinaryJunkKeepsAValidTable)
{
    // A fixed seed gives the same megabyte of random bytes on every run; it is put behind no mark,
    // a UTF-8 mark, and both UTF-16 marks.
    std::mt19937 rng(40915);
    std::string junk(1 << 20, '\0');
    for (char &c : junk)
        c = static_cast<char>(rng());
    for (const char *mark : {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        // Junk is no reason to refuse the file: the load succeeds and every entry stays valid
        // UTF-8.
        ASSERT_TRUE(Load(mark + junk + "\nSTR12 = tail"));
        ASSERT_EQ(App.Lang_Strings.size(), 300u);
        for (const std::string &s : App.Lang_Strings)
            ASSERT_TRUE(Is_Valid_Utf8(s));
    }
}

TEST_F(LngFile, LargeFileWithHugeLinesLoads)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "STR12 = Text " + std::to_string(i) + "\r\n";
    text += "STR13 = " + std::string(3 << 20, 'x') + "\n";
    text += std::string(1 << 20, '#'); // a last line without end
    // 100000 lines set entry 12, and the last one, "Text 99999", wins. Entry 13 keeps all 3 MiB of
    // its line, and the closing megabyte of '#' without a line end changes nothing.
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(App.Lang_Strings[12], "Text 99999");
    EXPECT_EQ(App.Lang_Strings[13].size(), 3u << 20);
}

TEST_F(LngFile, UnreadableFilesChangeNothing)
{
    Load_Default_Texts();
    // Load_Lng_File is called directly below, because Load would reload the defaults; each failing
    // load must leave this entry untouched.
    App.Lang_Strings[12] = "kept";
    ::mkdir(dir.file("folder.lng").c_str(), 0755);
    ASSERT_EQ(::mkfifo(dir.file("fifo.lng").c_str(), 0644), 0);
    // A sparse file just above the size limit.
    int fd = ::open(dir.file("huge.lng").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate makes a sparse file one byte over Max_Lng_File_Bytes without writing its contents.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(Max_Lng_File_Bytes + 1)), 0);
    ::close(fd);
    for (const char *name : {"missing.lng", "folder.lng", "fifo.lng", "huge.lng"}) {
        EXPECT_FALSE(Load_Lng_File(dir.file(name))) << name;
        EXPECT_EQ(App.Lang_Strings[12], "kept") << name;
        EXPECT_EQ(App.Lang_Strings.size(), 300u) << name;
    }
}

TEST_F(LngFile, DeliveredStyleFileIn1252WithCrLf)
{
    ASSERT_TRUE(Load_Lng_File(std::string(TEST_DATA_DIR) + "/language/Italiano.lng"));
    EXPECT_EQ(App.Lang_Strings[0], "Inizio");
    EXPECT_EQ(App.Lang_Strings[9], "Nessuna configurazione aperta ");
    EXPECT_EQ(App.Lang_Strings[13], "Opzioni");
    EXPECT_EQ(App.Lang_Strings[44], " / ");
    EXPECT_EQ(App.Lang_Strings[55], " a ");
    // The 1252 byte for é comes out as C3 A9 in UTF-8.
    EXPECT_EQ(App.Lang_Strings[236], "Dispositivo non trovato! Verificare perch\xC3\xA9");
    // Entry 15 is not in the file and keeps its English text.
    EXPECT_EQ(App.Lang_Strings[15], "New Configuration");
}

// ---- Load_Language ----------------------------------------------------------

TEST_F(LngFile, NoLanguageFilesGiveDefaultsAndEnglish)
{
    App.Language_Name = "Deutsch";
    App.Lang_Strings[12] = "stale";
    // The temporary LANGUAGE folder is empty, so there is neither Deutsch.lng nor English.lng. The
    // name becomes English and the stale entry is replaced by the default.
    Load_Language();
    EXPECT_EQ(App.Language_Name, "English");
    EXPECT_EQ(App.Lang_Count, 300);
    EXPECT_TRUE(Changes().empty());
}

TEST_F(LngFile, MissingLanguageFallsBackToEnglishFile)
{
    Write_All(dir.file("English.lng"), "STR14 = Quit");
    ::mkdir(dir.file("Deutsch.lng").c_str(), 0755); // a folder is no language file
    for (const char *name : {"Klingon", "Deutsch"}) {
        App.Language_Name = name;
        Load_Language();
        EXPECT_EQ(App.Language_Name, "English") << name;
        // An unknown name and a folder in place of the file both fall back to English.lng.
        EXPECT_EQ(Changes(), (std::map<int, std::string>{{14, "Quit"}})) << name;
    }
}

TEST_F(LngFile, LaterLanguageDoesNotKeepPreviousTexts)
{
    Write_All(dir.file("Deutsch.lng"), "STR12 = Informationen\nSTR13 = Optionen\n");
    Write_All(dir.file("Italiano.lng"), "STR12 = Informazioni\n");
    // English.lng must not be layered under another language: its STR20 never appears.
    Write_All(dir.file("English.lng"), "STR20 = never used here\n");
    App.Language_Name = "Deutsch";
    Load_Language();
    EXPECT_EQ(Changes(), (std::map<int, std::string>{{12, "Informationen"}, {13, "Optionen"}}));
    App.Language_Name = "Italiano";
    // Switching to Italiano starts again from the defaults, so Deutsch's STR13 is gone.
    Load_Language();
    EXPECT_EQ(App.Language_Name, "Italiano");
    EXPECT_EQ(Changes(), (std::map<int, std::string>{{12, "Informazioni"}}));
}

} // namespace
