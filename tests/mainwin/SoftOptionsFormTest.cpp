// The Software Options dialog over a main window: language pages, choosing a
// language, the connection options and the version check button.
#include "MainWinFixture.h"

#include "LoopbackHttpServer.h"
#include "ULanguage.h"
#include "UNew_ProjectForm.h"
#include "UParGenForm.h"
#include "USoftOptionsForm.h"
#include "UVelunorFirmWareForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

// Every question box in these tests is answered by answerer_, which records the text in questions
// and returns answer_yes as it stands at that moment; tests change answer_yes between clicks to
// answer No or Yes.
class SoftOptions_Test : public MainWin_Test
{
  protected:
    SoftOptions_Test()
        : answerer_([this](QWidget *, const QString &text) {
              questions << text;
              return answer_yes;
          })
    {
        // The LANGUAGE folder exists before any test adds files to it.
        fs::create_directories(Lang_Dir());
    }

    std::string Lang_Dir() const { return dir.file("LANGUAGE"); }
    // An empty content gives a language file with no strings.
    void Add_Language(const std::string &name, const std::string &content = "")
    {
        Write_All(Lang_Dir() + "/" + name + ".lng", content);
    }
    // copy_file with default options throws if the target already exists, so this can be called
    // only once per LANGUAGE folder.
    void Add_Default_Flag() const
    {
        fs::copy_file(std::string(BIN_DIR) + "/LANGUAGE/DefaultFlag.bmp", Lang_Dir() + "/DefaultFlag.bmp");
    }
    // The dialog of a fresh main window, shown (not modal) as on opening.
    TFSoftOptions *Open(TFVelunorFirmWare &w)
    {
        // show() rather than exec() lets the test work the widgets without entering a nested event
        // loop.
        w.FSoftOptions->show();
        return w.FSoftOptions;
    }
    // Returns the texts of the label slots visible on the language page, in slot order; hidden
    // slots are empty places on the page.
    static std::vector<QString> Shown_Names(const TFSoftOptions *d)
    {
        std::vector<QString> names;
        for (QLabel *l : d->L_L)
            if (l->isVisibleTo(d->TS_Language))
                names.push_back(l->text());
        return names;
    }

    QStringList questions;
    bool answer_yes = true;

  private:
    // Declared after questions and answer_yes, so it is built after both of them; its lambda
    // reaches them through this.
    Scoped_Question_Answerer answerer_;
};

TEST_F(SoftOptions_Test, Seven_Six_And_No_Language_Files_Make_Their_Pages)
{
    struct Case {
        int files;
        const char *page_label;
        bool prev, next;
        size_t shown;
    };
    // With 7 files the first page shows 6 names and the second shows Lang7; with 6 files there is
    // one page with neither button; with no files the label reads "Page 1 / 0" and Next is still
    // visible.
    for (const Case &c : {Case{7, "Page 1 / 2", false, true, 6}, Case{6, "Page 1 / 1", false, false, 6},
                          Case{0, "Page 1 / 0", false, true, 0}}) {
        SCOPED_TRACE(c.files);
        // The folder is emptied for each case, so files from a case with more languages do not
        // carry over into the next.
        fs::remove_all(Lang_Dir());
        fs::create_directories(Lang_Dir());
        for (int i = 0; i < c.files; ++i)
            Add_Language("Lang" + std::to_string(i + 1));
        auto w = Start_Window();
        TFSoftOptions *d = Open(*w);
        EXPECT_EQ(d->L_Page_Lang->text(), c.page_label);
        EXPECT_EQ(d->Btn_Prev->isVisibleTo(d), c.prev);
        EXPECT_EQ(d->Btn_Next->isVisibleTo(d), c.next);
        EXPECT_EQ(Shown_Names(d).size(), c.shown);
        EXPECT_EQ(d->PC_Options->currentWidget(), d->TS_Language);
        EXPECT_EQ(d->L_Sel_Lang->text(), "Selected Language : English");

        // Next is clicked in every case, and for 6 and 0 files the page label must not move.
        d->Btn_Next->click();
        if (c.files == 7) {
            EXPECT_EQ(d->L_Page_Lang->text(), "Page 2 / 2");
            EXPECT_EQ(Shown_Names(d), std::vector<QString>{"Lang7"});
            EXPECT_TRUE(d->Btn_Prev->isVisibleTo(d));
            EXPECT_FALSE(d->Btn_Next->isVisibleTo(d));
            d->Btn_Prev->click();
            EXPECT_EQ(d->L_Page_Lang->text(), "Page 1 / 2");
            EXPECT_EQ(Shown_Names(d).front(), "Lang1");
        } else {
            EXPECT_EQ(d->L_Page_Lang->text(), c.page_label) << "Next changes nothing";
        }
        d->reject();
    }
}

TEST_F(SoftOptions_Test, Names_Sort_Without_Regard_To_Case_With_Own_Default_Or_No_Flag)
{
    // Sorting without regard to case gives deutsch, English, francais, Italiano, so slot 0 is
    // deutsch with no flag and slot 3 is Italiano with its own.
    for (const char *name : {"English", "Italiano", "deutsch", "francais"})
        Add_Language(name);
    // A flag of its own, red on a white background that shows through.
    QImage own(20, 10, QImage::Format_RGB32);
    // The bitmap is saved under the language's own name, Italiano.bmp, in the LANGUAGE folder.
    own.fill(Qt::white);
    own.setPixelColor(10, 5, Qt::red);
    ASSERT_TRUE(own.save(QString::fromStdString(Lang_Dir() + "/Italiano.bmp"), "BMP"));

    auto w = Start_Window();
    TFSoftOptions *d = Open(*w);
    EXPECT_EQ(Shown_Names(d), (std::vector<QString>{"deutsch", "English", "francais", "Italiano"}));
    EXPECT_FALSE(d->I_L[0]->isVisibleTo(d->TS_Language)) << "no flag at all: picture hidden";
    EXPECT_TRUE(d->L_L[0]->isVisibleTo(d->TS_Language));
    ASSERT_TRUE(d->I_L[3]->isVisibleTo(d->TS_Language));
    QImage shown = d->I_L[3]->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(20, 10));
    // Pixel (0, 9) was white, so an alpha of 0 shows the white became transparent while the red
    // pixel stays opaque.
    EXPECT_EQ(shown.pixelColor(0, 9).alpha(), 0) << "the background is transparent";
    EXPECT_EQ(shown.pixelColor(10, 5), QColor(Qt::red));
    d->reject();

    // Reopening the same window's dialog picks up the new DefaultFlag.bmp: the three languages
    // without a flag get the 48x36 default, and Italiano keeps its 20x10 flag.
    Add_Default_Flag();
    d = Open(*w);
    for (int n : {0, 1, 2}) {
        ASSERT_TRUE(d->I_L[n]->isVisibleTo(d->TS_Language)) << n;
        EXPECT_EQ(d->I_L[n]->pixmap().size(), QSize(48, 36)) << "the delivered default flag";
    }
    EXPECT_EQ(d->I_L[3]->pixmap().size(), QSize(20, 10));
    d->reject();
}

TEST_F(SoftOptions_Test, Choosing_A_Language_Changes_Every_Window_At_Once_But_Cancel_Stores_Nothing)
{
    // The delivered English file provides the English texts that the checks compare against, such
    // as "Information".
    fs::copy_file(std::string(BIN_DIR) + "/LANGUAGE/English.lng", Lang_Dir() + "/English.lng");
    Add_Language("Italiano", "STR12 = Informazioni\nSTR25 = Nuova Configurazione\nSTR38 = Opzioni\n"
                             "STR42 = \xB6Lingua : \xB6\nSTR74 = Comunicazione\n");
    Add_Default_Flag();
    auto w = Start_Window();
    TFSoftOptions *d = Open(*w);
    ASSERT_EQ(Shown_Names(d), (std::vector<QString>{"English", "Italiano"}));

    // With No, the question is still asked and recorded, but nothing changes.
    answer_yes = false;
    QTest::mouseClick(d->L_L[1], Qt::LeftButton);
    ASSERT_EQ(questions, QStringList{"Do you want to change the Language from English to Italiano?"});
    EXPECT_EQ(w->Btn_Info->toolTip(), "Information") << "No changes nothing";

    answer_yes = true;
    QTest::mouseClick(d->I_L[1], Qt::LeftButton); // the flag chooses as its name does
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(w->Btn_Info->toolTip(), "Informazioni");
    EXPECT_EQ(w->FNew_Project->windowTitle(), "Nuova Configurazione");
    EXPECT_EQ(w->FParGen->windowTitle(), "Comunicazione");
    EXPECT_EQ(d->windowTitle(), "Opzioni");
    EXPECT_EQ(d->L_Sel_Lang->text(), "Lingua : Italiano");
    // Italiano.lng has no STR43 or STR44, so the page label keeps its English words.
    EXPECT_EQ(d->L_Page_Lang->text(), "Page 1 / 1");
    EXPECT_EQ(App.Language_Name, "English") << "stored only by OK";

    // Choosing the language in use still asks and reloads.
    QTest::mouseClick(d->L_L[1], Qt::LeftButton);
    // The question names Italiano twice, since the texts in use are already Italiano.
    EXPECT_EQ(questions.back(), "Do you want to change the Language from Italiano to Italiano?");

    // Cancel hides the dialog, keeps the stored name and leaves the loaded texts in place.
    d->Btn_Cancel->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(App.Language_Name, "English");
    EXPECT_EQ(w->Btn_Info->toolTip(), "Informazioni") << "the texts stay for the run";
}

TEST_F(SoftOptions_Test, Ok_Stores_The_Chosen_Language_And_The_Main_Window_Saves_It)
{
    Add_Language("English");
    Add_Language("Italiano", "STR12 = Informazioni\n");
    auto w = Start_Window();
    // The modal dialog is the window's FSoftOptions itself, so the handler works on that object
    // rather than on the pointer it is given.
    On_Modal choose([&](QDialog *) {
        auto *d = w->FSoftOptions;
        QTest::mouseClick(d->L_L[1], Qt::LeftButton);
        d->Btn_OK->click();
    });
    w->Btn_Opz->click();
    ASSERT_TRUE(choose.ran());
    EXPECT_FALSE(choose.forced_close());
    EXPECT_EQ(App.Language_Name, "Italiano");
    // The main window writes the chosen name into its settings file as a language element.
    EXPECT_NE(Read_All(dir.file("Velunor.xml")).find("<language>Italiano</language>"), std::string::npos);

    // Cancel with another choice leaves the stored name as it was.
    On_Modal cancel([&](QDialog *) {
        // Slot 0 is English here, whose file is empty, yet the tooltip goes back to "Information".
        auto *d = w->FSoftOptions;
        QTest::mouseClick(d->L_L[0], Qt::LeftButton);
        d->Btn_Cancel->click();
    });
    w->Btn_Opz->click();
    ASSERT_TRUE(cancel.ran());
    EXPECT_EQ(App.Language_Name, "Italiano");
    EXPECT_EQ(w->Btn_Info->toolTip(), "Information");
}

TEST_F(SoftOptions_Test, A_Language_Chosen_On_Page_Two_Keeps_Page_Two)
{
    // All seven files carry STR43 and STR44, so the page label switches language too.
    for (int i = 1; i <= 7; ++i)
        Add_Language("Lang" + std::to_string(i), "STR43 = \xB6Pagina \xB6\nSTR44 = \xB6 di \xB6\n");
    auto w = Start_Window();
    TFSoftOptions *d = Open(*w);
    d->Btn_Next->click();
    // On page 2, slot 0 holds Lang7, because the slots are reused for each page.
    QTest::mouseClick(d->L_L[0], Qt::LeftButton);
    EXPECT_EQ(questions.back(), "Do you want to change the Language from English to Lang7?");
    // After the choice the dialog stays on page 2 and rebuilds the label as "Pagina 2 di 2" in the
    // chosen language.
    EXPECT_EQ(d->L_Page_Lang->text(), "Pagina 2 di 2");
    EXPECT_EQ(Shown_Names(d), std::vector<QString>{"Lang7"});
    d->reject();
}

TEST_F(SoftOptions_Test, Check_Boxes_Enable_Each_Other_And_Ok_Stores_Both_As_Ticked)
{
    struct Case {
        bool internet, update;
        bool update_enabled, check_enabled;
    };
    auto w = Start_Window();
    // The Update box is enabled exactly when the Internet box is ticked, and the Check button only
    // when both boxes are ticked; the link label is always hidden on opening.
    for (const Case &c : {Case{false, false, false, false}, Case{false, true, false, false},
                          Case{true, false, true, false}, Case{true, true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.internet) + "/" + std::to_string(c.update));
        App.Internet_Enabled = c.internet;
        App.Update_Check_Enabled = c.update;
        TFSoftOptions *d = Open(*w);
        EXPECT_EQ(d->CB_En_Con->isChecked(), c.internet);
        EXPECT_EQ(d->CB_Update->isChecked(), c.update);
        EXPECT_EQ(d->CB_Update->isEnabled(), c.update_enabled);
        EXPECT_EQ(d->Btn_Check_Update->isEnabled(), c.check_enabled);
        EXPECT_FALSE(d->LL_Check_Update->isVisibleTo(d));
        d->reject();
    }

    // Clearing the Internet box disables the other two but keeps the tick;
    // OK stores it, and the main window's timer stays off.
    App.Internet_Enabled = App.Update_Check_Enabled = true;
    // Clicking CB_En_Con toggles it from ticked to clear.
    On_Modal clear([&](QDialog *) {
        auto *d = w->FSoftOptions;
        d->CB_En_Con->click();
        EXPECT_FALSE(d->CB_Update->isEnabled());
        EXPECT_TRUE(d->CB_Update->isChecked());
        EXPECT_FALSE(d->Btn_Check_Update->isEnabled());
        d->Btn_OK->click();
    });
    w->Btn_Opz->click();
    ASSERT_TRUE(clear.ran());
    EXPECT_FALSE(App.Internet_Enabled);
    EXPECT_TRUE(App.Update_Check_Enabled);
    // With the Internet box cleared, OK leaves the update timer off even though
    // Update_Check_Enabled is still true.
    EXPECT_FALSE(w->Timer_Update->isActive());

    On_Modal tick([&](QDialog *) {
        auto *d = w->FSoftOptions;
        d->CB_En_Con->click();
        EXPECT_TRUE(d->Btn_Check_Update->isEnabled());
        d->Btn_OK->click();
    });
    w->Btn_Opz->click();
    ASSERT_TRUE(tick.ran());
    EXPECT_TRUE(App.Internet_Enabled);
    // Ticking the Internet box again with the update box still ticked starts the timer after OK.
    EXPECT_TRUE(w->Timer_Update->isActive());
}

TEST_F(SoftOptions_Test, Check_Button_Asks_The_Server_And_Shows_Link_Or_Text)
{
    struct Case {
        const char *body;
        bool newer;
    };
    auto w = Start_Window();
    w->Version_Check = nullptr; // the real check
    // Only 1.102 counts as newer; the equal version 1.101 and version 0.000 both give the plain
    // "No Update Available".
    for (const Case &c : {Case{"VER. 1.102", true}, Case{"VER. 1.101", false}, Case{"VER. 0.000", false}}) {
        SCOPED_TRACE(c.body);
        Loopback_Http_Server server(Http_Reply("200 OK", c.body));
        // The server variable is overwritten for each case, so each check goes to that case's
        // loopback server.
        setenv("VELUNOR_SERVER", server.host_port().c_str(), 1);
        // The stored settings play no part: the boxes decide.
        App.Internet_Enabled = App.Update_Check_Enabled = false;
        TFSoftOptions *d = Open(*w);
        d->CB_En_Con->setChecked(true);
        d->CB_Update->setChecked(true);
        d->PC_Options->setCurrentWidget(d->TS_Con_Options);
        d->Btn_Check_Update->click();
        // The click only starts the check; Wait_For_Answer waits for Checker before the label is
        // read.
        ASSERT_TRUE(Wait_For_Answer(d->Checker));
        EXPECT_EQ(server.requests().size(), 1u);
        ASSERT_TRUE(d->LL_Check_Update->isVisible());
        const std::string download = "http://" + server.host_port() + "/Home/download/download.asp#GW40915";
        if (c.newer) {
            EXPECT_EQ(d->LL_Check_Update->textFormat(), Qt::RichText);
            EXPECT_TRUE(
                d->LL_Check_Update->text().contains("New Version Available. Click Here for more Details"));
            // A click 4 pixels in, at half the height, lands on the link text; opened_urls records
            // the URL that the label opens.
            QTest::mouseClick(d->LL_Check_Update, Qt::LeftButton, {},
                              QPoint(4, d->LL_Check_Update->height() / 2));
            ASSERT_EQ(opened_urls.size(), 1u);
            EXPECT_EQ(opened_urls[0].toString().toStdString(), download);
        } else {
            EXPECT_EQ(d->LL_Check_Update->textFormat(), Qt::PlainText);
            EXPECT_EQ(d->LL_Check_Update->text(), "No Update Available");
        }
        d->reject();
        EXPECT_FALSE(App.Internet_Enabled) << "nothing stored without OK";
    }
    // Across the three cases, only the newer version led to an opened URL.
    EXPECT_EQ(opened_urls.size(), 1u);
}

TEST_F(SoftOptions_Test, Change_Language_Reaches_The_Dialog)
{
    auto w = Start_Window();
    // Indices 38 to 51 get marked texts "X38" to "X51", so each check shows which index feeds
    // which widget.
    for (int i = 38; i <= 51; ++i)
        App.Lang_Strings[i] = QStringLiteral("X%1").arg(i).toStdString();
    w->Change_Language();
    TFSoftOptions *d = w->FSoftOptions;
    EXPECT_EQ(d->windowTitle(), "X38");
    EXPECT_EQ(d->L_SW_Desc->text(), "X39");
    EXPECT_EQ(d->PC_Options->tabText(0), "X40");
    EXPECT_EQ(d->PC_Options->tabText(1), "X41");
    EXPECT_EQ(d->L_Sel_Lang->text(), "X42");
    // The page label is STR43, the page number, STR44 and the page count joined: "X43" + "1" +
    // "X44" + "1" gives "X431X441".
    EXPECT_EQ(d->L_Page_Lang->text(), "X431X441");
    EXPECT_EQ(d->Btn_Prev->text(), "X45");
    EXPECT_EQ(d->Btn_Next->text(), "X46");
    EXPECT_EQ(d->CB_En_Con->text(), "X47");
    EXPECT_EQ(d->CB_Update->text(), "X48");
    EXPECT_EQ(d->Btn_Check_Update->text(), "X49");
    EXPECT_EQ(d->Btn_OK->text(), "X50");
    EXPECT_EQ(d->Btn_Cancel->text(), "X51");
    // The software code does not come from the language strings, so it keeps its fixed text.
    EXPECT_EQ(d->L_SW_Code->text(), "RT40915");
}

} // namespace
