// Creating and opening configurations through the two dialogs of step 1.
#include "MainWinFixture.h"

#include "ULanguage.h"
#include "UNew_ProjectForm.h"
#include "UOpenConf.h"
#include "UOpenConfForm.h"
#include "UVelunorFirmWareForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <filesystem>
#include <set>

namespace
{

namespace fs = std::filesystem;

// Gives the direct entries of the folder as a set, so order does not matter and any extra entry
// makes a comparison fail.
std::set<std::string> Entries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

QStringList Items(QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Types name into the Create dialog and confirms it with OK.
std::function<void(QDialog *)> Type_And_Ok(const QString &name)
{
    // name is captured by value because the lambda runs later, while the dialog is open.
    return [name](QDialog *d) {
        auto *f = static_cast<TFNew_Project *>(d);
        f->E_New_Proj->setText(name);
        f->Btn_OK->click();
    };
}

// The defaulted operator== compares all five fields, so one EXPECT_EQ shows that neither the App
// configuration state nor either label changed.
struct App_Snapshot {
    std::string name, dir, pargen;
    QString label, label2;
    bool operator==(const App_Snapshot &) const = default;
};

App_Snapshot Snapshot(const TFVelunorFirmWare &w)
{
    return {App.Active_Conf_Name, App.Active_Conf_Dir, App.ParGen_File, w.L_Name_Conf->text(),
            w.L_Name_Conf_L2->text()};
}

} // namespace

TEST_F(MainWin_Test, Creating_Plant_A_Makes_Its_Folders_And_Opens_It)
{
    auto w = Start_Window();
    w->show();
    On_Modal create(Type_And_Ok("Plant A"));
    QTest::mouseClick(w->Btn_New, Qt::LeftButton);

    EXPECT_EQ(create.dialog_class(), "TFNew_Project");
    EXPECT_FALSE(create.forced_close());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(fs::is_directory(Projects() + "/Plant A/bin"));
    // Only bin is created; ParGen.xml gets a path but no file.
    EXPECT_EQ(Entries(Projects() + "/Plant A"), std::set<std::string>{"bin"}) << "nothing else is created";
    EXPECT_EQ(App.Active_Conf_Name, "Plant A");
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/Plant A");
    EXPECT_EQ(App.ParGen_File, Projects() + "/Plant A/ParGen.xml");
    EXPECT_EQ(w->L_Name_Conf->text(), "Opened Configuration of the Converter : ");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Plant A");
    EXPECT_FALSE(fs::exists(dir.file("Velunor.xml"))) << "creating does not save the settings";
}

TEST_F(MainWin_Test, Refused_Names_Show_Their_Message_Keep_The_Dialog_Open_And_Change_Nothing)
{
    Make_Conf_Folder("Existing");
    auto w = Start_Window();
    const App_Snapshot before = Snapshot(*w);
    struct Case {
        QString name;
        int message;
    };
    // Message 32 is for an empty name and 31 for an existing folder. 30 covers every other refused
    // name: dot entries, slashes, an absolute path, and a 300-character name, longer than the
    // usual 255-byte limit for a file name.
    for (const Case &c : {Case{"", 32}, Case{"Existing", 31}, Case{".", 30}, Case{"..", 30}, Case{"a/b", 30},
                          Case{"../Escaped", 30}, Case{"/tmp", 30}, Case{QString(300, 'n'), 30}}) {
        SCOPED_TRACE(c.name.toStdString());
        messages.clear();
        bool stayed_open = false;
        QString kept;
        On_Modal dialog([&](QDialog *d) {
            auto *f = static_cast<TFNew_Project *>(d);
            f->E_New_Proj->setText(c.name);
            f->Btn_OK->click();
            // Read after the click has returned: still visible means the refused name kept the
            // dialog open. Cancel then closes it so the modal run ends.
            stayed_open = f->isVisible();
            kept = f->E_New_Proj->text();
            f->Btn_Cancel->click();
        });
        w->Btn_New->click();
        ASSERT_TRUE(dialog.ran());
        EXPECT_EQ(messages, QStringList{QString::fromStdString(Lang_Text(c.message))});
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(kept, c.name);
        EXPECT_EQ(Snapshot(*w), before);
    }
    // The projects folder still holds only Existing, Existing is still empty, and the last check
    // looks where "../Escaped" would have led.
    EXPECT_EQ(Entries(Projects()), std::set<std::string>{"Existing"});
    EXPECT_TRUE(Entries(Projects() + "/Existing").empty());
    EXPECT_FALSE(fs::exists(dir.file("Escaped")));
}

TEST_F(MainWin_Test, Names_Are_Used_Exactly_As_Typed)
{
    auto w = Start_Window();
    // Spaces at both ends, shell-like characters, a non-ASCII letter and a leading dot are all
    // accepted and kept as typed, unlike "." and "..".
    for (QString name : {" Plant B ", "$(reboot)", "a;b", "Anlage Ä", ".dot"}) {
        SCOPED_TRACE(name.toStdString());
        On_Modal create(Type_And_Ok(name));
        w->Btn_New->click();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_TRUE(fs::is_directory(Projects() + "/" + name.toStdString() + "/bin"));
        EXPECT_EQ(w->L_Name_Conf_L2->text(), name);
    }
}

TEST_F(MainWin_Test, Enter_In_The_Name_Box_Acts_As_Ok_Once)
{
    Make_Conf_Folder("Existing");
    auto w = Start_Window();
    w->show();
    bool focused_and_empty = false;
    On_Modal refused([&](QDialog *d) {
        auto *f = static_cast<TFNew_Project *>(d);
        // When shown, the name box must have focus and be empty, so typing goes straight into it.
        focused_and_empty = f->E_New_Proj->text().isEmpty() && f->E_New_Proj->hasFocus();
        QTest::keyClicks(f->E_New_Proj, "Existing");
        // Return acts as OK. The name already exists, so one message appears and the dialog stays
        // open.
        QTest::keyClick(f->E_New_Proj, Qt::Key_Return);
        EXPECT_TRUE(f->isVisible());
        f->Btn_Cancel->click();
    });
    w->Btn_New->click();
    EXPECT_TRUE(focused_and_empty);
    EXPECT_EQ(messages.size(), 1) << "Enter must not also press a default button";

    // Shown again: the box starts empty.
    On_Modal created([&](QDialog *d) {
        auto *f = static_cast<TFNew_Project *>(d);
        EXPECT_TRUE(f->E_New_Proj->text().isEmpty());
        QTest::keyClicks(f->E_New_Proj, "Plant C");
        // The keypad Enter key must act like Return.
        QTest::keyClick(f->E_New_Proj, Qt::Key_Enter);
    });
    w->Btn_New->click();
    EXPECT_FALSE(created.forced_close());
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/Plant C");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Plant C");
}

TEST_F(MainWin_Test, Open_Lists_Visible_Folders_Sorted_And_Preselects_The_Open_One_Ignoring_Case)
{
    for (const char *name : {"gamma", "beta", "Alpha", ".hidden"})
        Make_Conf_Folder(name);
    Write_All(Projects() + "/notes.txt", "not a configuration");
    fs::create_directory_symlink(Projects() + "/gamma", Projects() + "/linked");
    auto w = Start_Window();
    // The stored name differs from the folder "beta" only in letter case. Preselection matches it
    // anyway, and OK then takes the listed spelling.
    App.Active_Conf_Name = "BETA";
    App.Active_Conf_Dir = Projects() + "/BETA";

    QStringList listed;
    QString selected;
    On_Modal open([&](QDialog *d) {
        auto *f = static_cast<TFOpenConf *>(d);
        listed = Items(f->ListBox1);
        selected = f->ListBox1->currentItem() ? f->ListBox1->currentItem()->text() : QString();
        f->Btn_OK->click();
    });
    w->Btn_Open->click();
    EXPECT_EQ(open.dialog_class(), "TFOpenConf");
    // The hidden folder and the plain file notes.txt are left out, and the symlink to a folder is
    // listed like a folder.
    EXPECT_EQ(listed, QStringList({"Alpha", "beta", "gamma", "linked"}));
    EXPECT_EQ(selected, "beta");
    EXPECT_EQ(App.Active_Conf_Name, "beta");
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/beta");
    EXPECT_EQ(App.ParGen_File, Projects() + "/beta/ParGen.xml");
    EXPECT_EQ(w->L_Name_Conf->text(), "Opened Configuration of the Converter : ");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "beta");
}

TEST_F(MainWin_Test, Open_Without_An_Open_Configuration_Preselects_The_First_And_A_Click_Chooses)
{
    for (const char *name : {"Line1", "Line2", "Line3"})
        Make_Conf_Folder(name);
    auto w = Start_Window();
    w->show();
    QString preselected;
    On_Modal open([&](QDialog *d) {
        auto *f = static_cast<TFOpenConf *>(d);
        preselected = QString::fromStdString(f->Name_Conf);
        QListWidget *list = f->ListBox1;
        // Clicks the centre of item 2 in the viewport, so the choice is made through the mouse as
        // a user would make it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        f->Btn_OK->click();
    });
    w->Btn_Open->click();
    // With no configuration open, Name_Conf holds the first listed entry.
    EXPECT_EQ(preselected, "Line1");
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/Line3");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Line3");
}

TEST_F(MainWin_Test, Cancel_In_Either_Dialog_Changes_Nothing)
{
    Make_Conf_Folder("Line1");
    Make_Conf_Folder("Line2");
    Write_All(dir.file("Velunor.xml"), "<Conf_Settings><lastproj><projectname>Line1</projectname></lastproj>"
                                       "</Conf_Settings>");
    auto w = Start_Window();
    const App_Snapshot before = Snapshot(*w);
    ASSERT_EQ(before.label2, "Line1");

    On_Modal open([](QDialog *d) {
        auto *f = static_cast<TFOpenConf *>(d);
        // Row 1 is selected before Cancel to show that a choice not confirmed is thrown away.
        f->ListBox1->setCurrentRow(1);
        f->Btn_Cancel->click();
    });
    w->Btn_Open->click();
    ASSERT_TRUE(open.ran());
    EXPECT_EQ(Snapshot(*w), before);

    On_Modal create([](QDialog *d) {
        auto *f = static_cast<TFNew_Project *>(d);
        f->E_New_Proj->setText("Line3");
        f->Btn_Cancel->click();
    });
    w->Btn_New->click();
    ASSERT_TRUE(create.ran());
    EXPECT_EQ(Snapshot(*w), before);
    EXPECT_FALSE(fs::exists(Projects() + "/Line3"));
}

TEST_F(MainWin_Test, Empty_List_Closes_The_Configuration_Unless_An_Earlier_Choice_Remains)
{
    Make_Conf_Folder("Line1");
    auto w = Start_Window();
    On_Modal ok([](QDialog *d) { static_cast<TFOpenConf *>(d)->Btn_OK->click(); });
    w->Btn_Open->click();
    ASSERT_EQ(App.Active_Conf_Dir, Projects() + "/Line1");

    // The folder is gone; the dialog keeps its earlier choice and OK reopens it.
    fs::remove_all(Projects() + "/Line1");
    // The "not run" start value tells a callback that never ran apart from one that saw an empty
    // list.
    QStringList listed{"not run"};
    On_Modal again([&](QDialog *d) {
        auto *f = static_cast<TFOpenConf *>(d);
        listed = Items(f->ListBox1);
        f->Btn_OK->click();
    });
    w->Btn_Open->click();
    EXPECT_TRUE(listed.isEmpty());
    // The earlier choice Line1 is reopened although its folder no longer exists and the list is
    // empty.
    EXPECT_EQ(App.Active_Conf_Name, "Line1");
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/Line1");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Line1");
}

TEST_F(MainWin_Test, Empty_Projects_And_No_Earlier_Choice_Leave_No_Configuration_Open)
{
    Make_Conf_Folder("Line1");
    Write_All(dir.file("Velunor.xml"), "<Conf_Settings><lastproj><projectname>Line1</projectname></lastproj>"
                                       "</Conf_Settings>");
    auto w = Start_Window();
    ASSERT_FALSE(App.Active_Conf_Dir.empty());
    fs::remove_all(Projects() + "/Line1");

    On_Modal ok([](QDialog *d) { static_cast<TFOpenConf *>(d)->Btn_OK->click(); });
    w->Btn_Open->click();
    ASSERT_TRUE(ok.ran());
    EXPECT_EQ(App.Active_Conf_Name, "");
    EXPECT_EQ(App.Active_Conf_Dir, "");
    // With an empty configuration folder, the ParGen path is just "/ParGen.xml".
    EXPECT_EQ(App.ParGen_File, "/ParGen.xml");
    EXPECT_EQ(w->L_Name_Conf->text(), "None Configuration Opened ");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Use Step1 to open or create new configuration");

    // Any dialog that opened would be rejected. ran() must stay false, because Create Bin refuses
    // before any dialog while no valid project is open.
    On_Modal unexpected([](QDialog *d) { d->reject(); });
    w->Btn_CreateBin->click();
    EXPECT_FALSE(unexpected.ran());
    EXPECT_EQ(messages, QStringList{"Error! Project not Valid"});
}

TEST_F(MainWin_Test, Folder_Names_That_Are_Not_Utf8_Open_The_Folder_Chosen)
{
    // Linux folder names are bytes; two Latin-1 names look alike once decoded.
    const std::string a_umlaut = "Anlage \xC4", o_umlaut = "Anlage \xD6";
    // Sorted by bytes, the names come in the order a_umlaut, o_umlaut, Line1. Item 1, clicked
    // below, is therefore o_umlaut, while the first entry is preselected.
    Make_Conf_Folder(a_umlaut);
    Make_Conf_Folder(o_umlaut);
    Make_Conf_Folder("Line1");
    auto w = Start_Window();
    w->show();
    std::string preselected;
    On_Modal open([&](QDialog *d) {
        auto *f = static_cast<TFOpenConf *>(d);
        preselected = f->Name_Conf;
        QListWidget *list = f->ListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        f->Btn_OK->click();
    });
    w->Btn_Open->click();
    EXPECT_EQ(preselected, a_umlaut);
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/" + o_umlaut);
    EXPECT_TRUE(fs::is_directory(App.Active_Conf_Dir));

    // Shown again, the open one is preselected, not its look-alike.
    On_Modal again([](QDialog *d) { static_cast<TFOpenConf *>(d)->Btn_OK->click(); });
    w->Btn_Open->click();
    EXPECT_EQ(App.Active_Conf_Name, o_umlaut);
    // The search does not treat o_umlaut as equal to its look-alike: with only a_umlaut listed it
    // returns -1.
    EXPECT_EQ(Search_Open_Conf({a_umlaut, o_umlaut}, o_umlaut), 1);
    EXPECT_EQ(Search_Open_Conf({a_umlaut}, o_umlaut), -1);
}

TEST_F(MainWin_Test, Names_And_Texts_That_Look_Like_Markup_Are_Shown_As_Typed)
{
    auto w = Start_Window();
    for (QString name : {"<b>Bold", "Tank &lt;3&gt;"}) {
        SCOPED_TRACE(name.toStdString());
        On_Modal create(Type_And_Ok(name));
        w->Btn_New->click();
        ASSERT_EQ(App.Active_Conf_Name, name.toStdString());
        // Laid out as plain text of the label's own font, not as markup.
        QLabel plain;
        plain.setFont(w->L_Name_Conf_L2->font());
        plain.setTextFormat(Qt::PlainText);
        plain.setText(name);
        EXPECT_EQ(w->L_Name_Conf_L2->sizeHint(), plain.sizeHint());
    }
    // The first table string is the text of L_Begin; Set_Lang must also show it as plain text.
    App.Lang_Strings[0] = "<i>Start";
    w->Set_Lang();
    QLabel plain;
    plain.setFont(w->L_Begin->font());
    plain.setTextFormat(Qt::PlainText);
    plain.setText("<i>Start");
    EXPECT_EQ(w->L_Begin->sizeHint(), plain.sizeHint());
}

TEST_F(MainWin_Test, Dialogs_Mapped_Again_By_The_Window_System_Keep_What_The_User_Did)
{
    // Restoring a minimised window shows it again without a new showing of
    // the dialog: the typed name and the clicked entry stay.
    for (const char *name : {"Line1", "Line2"})
        Make_Conf_Folder(name);
    auto w = Start_Window();
    w->show();
    // Delivered directly: sendEvent would clear the spontaneous mark.
    auto remap = [](QObject *d) {
        QHideEvent hide;
        QSpontaneKeyEvent::setSpontaneous(&hide);
        d->event(&hide);
        QShowEvent show;
        QSpontaneKeyEvent::setSpontaneous(&show);
        d->event(&show);
    };
    QString kept;
    On_Modal create([&](QDialog *d) {
        auto *f = static_cast<TFNew_Project *>(d);
        f->E_New_Proj->setText("Plant D");
        remap(f);
        kept = f->E_New_Proj->text();
        f->Btn_Cancel->click();
    });
    w->Btn_New->click();
    EXPECT_EQ(kept, "Plant D");

    On_Modal open([&](QDialog *d) {
        auto *f = static_cast<TFOpenConf *>(d);
        f->ListBox1->setCurrentRow(1);
        remap(f);
        f->Btn_OK->click();
    });
    w->Btn_Open->click();
    EXPECT_EQ(App.Active_Conf_Name, "Line2");
}

TEST(Open_Conf_Logic, Search_Ignores_Letter_Case_Beyond_Ascii)
{
    // Letter case is folded beyond ASCII, as in Ärger/äRGER and straße/Straße. The first equal
    // entry wins, so "ALPHA" gives 0 although entry 3 also matches. An empty name or an empty list
    // gives -1.
    const std::vector<std::string> SL{"Alpha", "Ärger", "straße", "alpha"};
    EXPECT_EQ(Search_Open_Conf(SL, "ALPHA"), 0) << "the first equal entry";
    EXPECT_EQ(Search_Open_Conf(SL, "äRGER"), 1);
    EXPECT_EQ(Search_Open_Conf(SL, "Straße"), 2);
    EXPECT_EQ(Search_Open_Conf(SL, ""), -1);
    EXPECT_EQ(Search_Open_Conf({}, "Alpha"), -1);
    // A folder that does not exist gives an empty list.
    EXPECT_EQ(Load_Existing_Configuration("/nonexistent/folder"), std::vector<std::string>{});
}
