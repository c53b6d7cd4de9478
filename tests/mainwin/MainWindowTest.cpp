// The main window: layout, start-up state, closing and saving, the gate of
// steps 2 and 3, the icon buttons, the version timer, links and texts.
#include "MainWinFixture.h"

#include "UAboutForm.h"
#include "UBootForm.h"
#include "UBootSerForm.h"
#include "ULanguage.h"
#include "UNew_ProjectForm.h"
#include "UOpenConfForm.h"
#include "UParGenForm.h"
#include "USoftOptions.h"
#include "USoftOptionsForm.h"
#include "UVelunorFirmWare.h"
#include "UVelunorFirmWareForm.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// Builds the settings text the window saves: the last configuration name, a fixed IP address,
// English, and the two internet flags as given. Tests compare saved files with it byte for byte
// and also write it beforehand to preset the start-up state.
std::string Settings_Xml(const std::string &name, const std::string &internet, const std::string &update)
{
    return "<Conf_Settings><lastproj><projectname>" + name +
           "</projectname></lastproj><lastipadd><ipaddress>192.168.2.205</ipaddress></lastipadd>"
           "<lastlang><language>English</language></lastlang><lastinternet><enable_internet>" +
           internet + "</enable_internet><enable_update>" + update +
           "</enable_update></lastinternet></Conf_Settings>";
}

// Language text number index as a QString, for direct comparison with widget texts.
QString T(int index)
{
    return QString::fromStdString(Lang_Text(index));
}

} // namespace

// On an empty program folder the window creates its three folders and shows the default texts at a
// fixed size and layout. The update link is hidden and the timer is off.
TEST_F(MainWin_Test, First_Start_Lays_Out_Every_Control_And_Opens_Nothing)
{
    auto w = Start_Window();
    w->show();

    for (const char *folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(fs::is_directory(dir.file(folder))) << folder;
    EXPECT_EQ(w->windowTitle(), QString(Default_App_Title));
    EXPECT_EQ(w->size(), QSize(694, 352));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the client area is fixed";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinMaxButtonsHint);

    EXPECT_EQ(w->L_SW_Code->text(), "RT40915");
    EXPECT_EQ(w->L_SW_Desc->text(), "M-Bus Slave / Serial - Converter");
    EXPECT_EQ(w->L_Name_Conf->text(), "None Configuration Opened ");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Use Step1 to open or create new configuration");
    EXPECT_EQ(w->L_Begin->text(), "Begin");
    EXPECT_EQ(w->Btn_New->text(), "New Configuration");
    EXPECT_EQ(w->Btn_Open->text(), "Open Configuration");
    EXPECT_EQ(w->Btn_Prm_Gen->text(), "Set Communication");
    EXPECT_EQ(w->Btn_CreateBin->text(), "Update Device");
    EXPECT_EQ(w->Btn_Info->toolTip(), "Information");
    EXPECT_EQ(w->Btn_Opz->toolTip(), "Options");
    EXPECT_EQ(w->Btn_Close->toolTip(), "Close Configurator");
    for (QToolButton *b : {w->Btn_Info, w->Btn_Opz, w->Btn_Close})
        EXPECT_FALSE(b->icon().isNull());
    EXPECT_FALSE(w->LL_Update->isVisible());
    // Off because no settings file enables both flags; 60000 ms, one minute, is the wait before
    // the first check.
    EXPECT_FALSE(w->Timer_Update->isActive());
    EXPECT_EQ(w->Timer_Update->interval(), 60000);
    // With no configuration open, the path is the file name alone after a slash.
    EXPECT_EQ(App.ParGen_File, "/ParGen.xml");

    // Controls with a given size, then labels (placed by their top-left corner).
    struct Box {
        QWidget *control;
        QRect geometry;
    };
    // Each of these controls must have exactly the given x, y, width and height.
    for (const Box &b : {Box{w->Btn_Info, {516, 8, 50, 50}}, Box{w->Btn_Opz, {574, 8, 50, 50}},
                         Box{w->Btn_Close, {632, 8, 50, 50}}, Box{w->Shape2, {80, 70, 348, 36}},
                         Box{w->Btn_New, {80, 112, 170, 36}}, Box{w->Btn_Open, {258, 112, 170, 36}},
                         Box{w->Btn_Prm_Gen, {80, 156, 170, 36}}, Box{w->Btn_CreateBin, {80, 200, 170, 36}},
                         Box{w->Shape1, {10, 251, 674, 1}}})
        EXPECT_EQ(b.control->geometry(), b.geometry) << b.control->metaObject()->className();
    struct Spot {
        QLabel *label;
        QPoint at;
        bool shown;
    };
    // Steps 4 to 8 exist but stay hidden, placed 44 pixels apart below step 3: 216 + 44 = 260, 260
    // + 44 = 304, up to 436.
    for (const Spot &s : {Spot{w->L_SW_Code, {16, 8}, true}, Spot{w->L_SW_Desc, {16, 42}, true},
                          Spot{w->LL_Update, {208, 19}, false}, Spot{w->L_Begin, {16, 84}, true},
                          Spot{w->L_Name_Conf, {87, 75}, true}, Spot{w->L_Name_Conf_L2, {87, 88}, true},
                          Spot{w->L_Step_1, {16, 128}, true}, Spot{w->L_Step_2, {16, 172}, true},
                          Spot{w->L_Step_3, {16, 216}, true}, Spot{w->L_Brevant, {565, 216}, true},
                          Spot{w->L_Step_4, {16, 260}, false}, Spot{w->L_Step_5, {16, 304}, false},
                          Spot{w->L_Step_6, {16, 348}, false}, Spot{w->L_Step_7, {16, 392}, false},
                          Spot{w->L_Step_8, {16, 436}, false}}) {
        EXPECT_EQ(s.label->pos(), s.at) << s.label->text().toStdString();
        EXPECT_EQ(s.label->isVisible(), s.shown) << s.label->text().toStdString();
    }
    EXPECT_EQ(w->L_Step_8->text(), "Step 8");
    // A label's width equal to its size hint means the label was sized to its text.
    EXPECT_EQ(w->L_Name_Conf_L2->width(), w->L_Name_Conf_L2->sizeHint().width()) << "labels fit their text";
}

// All seven dialogs exist as soon as the window is built. The two configuration dialogs carry the
// software code, their titles and their fixed sizes.
TEST_F(MainWin_Test, Dialogs_Are_Created_Once_With_The_Software_Code)
{
    auto w = Start_Window();
    ASSERT_TRUE(w->FNew_Project && w->FOpenConf && w->FSoftOptions && w->FAbout && w->FParGen &&
                w->FBootSer && w->FBoot);
    EXPECT_EQ(w->FNew_Project->L_SW_Code->text(), "RT40915");
    EXPECT_EQ(w->FOpenConf->L_SW_Code->text(), "RT40915");
    EXPECT_EQ(w->FNew_Project->windowTitle(), "Create New Configuration");
    EXPECT_EQ(w->FOpenConf->windowTitle(), "Open Configuration");
    EXPECT_EQ(w->FNew_Project->size(), QSize(331, 162));
    EXPECT_EQ(w->FOpenConf->size(), QSize(377, 351));
    // The dialogs are children of the main window: freed with it.
    for (QWidget *d : std::initializer_list<QWidget *>{w->FNew_Project, w->FOpenConf, w->FSoftOptions,
                                                       w->FAbout, w->FParGen, w->FBootSer, w->FBoot})
        EXPECT_EQ(d->parentWidget(), w.get());
}

TEST_F(MainWin_Test, A_Program_Folder_That_Cannot_Be_Written_Is_Told_With_What_To_Do)
{
    // Program_Folder_Problem gives nullopt when a probe file can be created in the folder, and
    // otherwise the error text.
    EXPECT_EQ(Program_Folder_Problem(dir.path()), std::nullopt);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "the probe file is removed";
    EXPECT_EQ(Program_Folder_Problem(dir.file("missing")),
              std::optional<std::string>("No such file or directory"));
    // /proc takes no new files, for root neither.
    ASSERT_TRUE(Program_Folder_Problem("/proc").has_value());

    {
        // Inside a block, so this window is gone before the one on /proc is built; a writable
        // folder gives no message.
        auto w = Start_Window();
        w->show();
        QTest::qWait(50);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }
    // The window on /proc reports the problem once it is shown, and the message suggests copying
    // the folder to a writable place.
    TFVelunorFirmWare w("/proc");
    w.Version_Check = [] { return false; };
    w.show();
    QTest::qWait(50);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The program folder /proc cannot be written ("))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("cp -r /proc ~/gw40915")) << messages[0].toStdString();
}

// Closing by the button and closing by the window's close box both save the settings. With nothing
// changed, the file holds an empty name and both flags as 0.
TEST_F(MainWin_Test, Close_Box_And_Close_Button_Both_Save_The_Settings)
{
    const std::string settings = dir.file("Velunor.xml");
    for (bool by_button : {true, false}) {
        SCOPED_TRACE(by_button ? "Btn_Close" : "close box");
        fs::remove(settings);
        // Removing the file and resetting make the second round start exactly as the first did.
        Reset_App_State();
        auto w = Start_Window();
        w->show();
        if (by_button)
            QTest::mouseClick(w->Btn_Close, Qt::LeftButton);
        else
            w->close();
        EXPECT_FALSE(w->isVisible());
        ASSERT_TRUE(fs::exists(settings));
        EXPECT_EQ(Read_All(settings), Settings_Xml("", "0", "0"));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(MainWin_Test, Unwritable_Settings_Are_Reported_With_Path_And_Reason_And_The_Window_Still_Closes)
{
    auto w = Start_Window();
    w->show();
    // A folder in the file's place cannot be replaced by the new file.
    fs::create_directories(dir.file("Velunor.xml") + "/keep");
    w->close();
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(dir.file("Velunor.xml"))))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Is a directory")) << messages[0].toStdString();
}

// A configuration created through the dialog before closing is the one open after a new start.
TEST_F(MainWin_Test, Restart_Restores_The_Configuration_Open_At_Close)
{
    {
        auto w = Start_Window();
        w->show();
        // Fills in the name and presses OK from inside the new-configuration dialog's own event
        // loop.
        On_Modal create([](QDialog *d) {
            auto *f = static_cast<TFNew_Project *>(d);
            f->E_New_Proj->setText("Plant A");
            f->Btn_OK->click();
        });
        w->Btn_New->click();
        ASSERT_TRUE(create.ran());
        w->close();
    }
    // Reset, so the second window takes its state from the saved settings file only.
    Reset_App_State();
    auto w = Start_Window();
    EXPECT_EQ(App.Active_Conf_Dir, Projects() + "/Plant A");
    EXPECT_EQ(App.ParGen_File, Projects() + "/Plant A/ParGen.xml");
    EXPECT_EQ(w->L_Name_Conf->text(), "Opened Configuration of the Converter : ");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Plant A");
}

// With no configuration open, both steps answer the same message, open no dialog and create no bin
// folder under PROJECTS.
TEST_F(MainWin_Test, Without_A_Configuration_Steps_2_And_3_Answer_Message_21_And_Open_Nothing)
{
    auto w = Start_Window();
    w->show();
    for (QPushButton *b : {w->Btn_Prm_Gen, w->Btn_CreateBin}) {
        On_Modal unexpected([](QDialog *d) { d->reject(); });
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(unexpected.ran()) << "opened " << unexpected.dialog_class().toStdString();
    }
    EXPECT_EQ(messages, QStringList({"Error! Project not Valid", "Error! Project not Valid"}));
    EXPECT_FALSE(fs::exists(Projects() + "/bin"));

    // The gate looks at Active_Conf_Dir only, not at whether the folder exists.
    messages.clear();
    // A configuration path whose folder does not exist is still accepted, and the parameter dialog
    // opens.
    App.Active_Conf_Dir = Projects() + "/gone";
    On_Modal par_gen([](QDialog *d) { d->reject(); });
    w->Btn_Prm_Gen->click();
    EXPECT_EQ(par_gen.dialog_class(), "TFParGen");
    EXPECT_TRUE(messages.isEmpty());
}

// Information and Options each open their dialog even with no configuration open.
TEST_F(MainWin_Test, Information_And_Options_Work_Without_A_Configuration)
{
    auto w = Start_Window();
    w->show();
    On_Modal about([](QDialog *d) { d->accept(); });
    w->Btn_Info->click();
    EXPECT_EQ(about.dialog_class(), "TFAbout");

    // Cancel: nothing saved, timer untouched.
    App.Internet_Enabled = App.Update_Check_Enabled = true;
    On_Modal cancel([](QDialog *d) { d->reject(); });
    w->Btn_Opz->click();
    EXPECT_EQ(cancel.dialog_class(), "TFSoftOptions");
    EXPECT_FALSE(fs::exists(dir.file("Velunor.xml")));
    EXPECT_FALSE(w->Timer_Update->isActive());

    // OK: settings saved, timer on because both flags are on.
    On_Modal ok([](QDialog *d) { d->accept(); });
    w->Btn_Opz->click();
    ASSERT_TRUE(ok.ran());
    EXPECT_EQ(Read_All(dir.file("Velunor.xml")), Settings_Xml("", "1", "1"));
    EXPECT_TRUE(w->Timer_Update->isActive());
    EXPECT_EQ(w->Timer_Update->interval(), 60000);
    EXPECT_TRUE(messages.isEmpty());
}

// After one tick the interval is 7200000 ms (two hours). OK in Options with both flags still on
// leaves the running timer at that interval instead of restarting it at 60000. With one flag off
// it stops the timer and saves that flag as 0.
TEST_F(MainWin_Test, Options_Ok_Keeps_A_Running_Timer_And_Stops_It_When_A_Flag_Is_Off)
{
    Write_All(dir.file("Velunor.xml"), Settings_Xml("", "1", "1"));
    auto w = Start_Window();
    // A check that always reports a newer version, so the link is shown before Options is opened.
    w->Version_Check = [] { return true; };
    w->Timer_UpdateTimer();
    ASSERT_TRUE(Wait_For_Answer(w->Version_Checker));
    ASSERT_TRUE(w->LL_Update->isVisibleTo(w.get()));

    On_Modal keep([](QDialog *d) { d->accept(); });
    w->Btn_Opz->click();
    EXPECT_TRUE(w->Timer_Update->isActive());
    EXPECT_EQ(w->Timer_Update->interval(), 7200000) << "the first interval is not restored";

    App.Update_Check_Enabled = false;
    On_Modal off([](QDialog *d) { d->accept(); });
    w->Btn_Opz->click();
    EXPECT_FALSE(w->Timer_Update->isActive());
    EXPECT_TRUE(w->LL_Update->isVisibleTo(w.get())) << "switching off leaves the link as it is";
    EXPECT_EQ(Read_All(dir.file("Velunor.xml")), Settings_Xml("", "1", "0"));
}

// Only the exact text "1" in both flags starts the timer; "true", "yes" and "1 " with a trailing
// space all leave it off.
TEST_F(MainWin_Test, Version_Timer_Runs_Only_When_Both_Flags_Are_One)
{
    struct Case {
        const char *internet;
        const char *update;
        bool runs;
    };
    for (const Case &c : {Case{"1", "1", true}, Case{"1", "0", false}, Case{"0", "1", false},
                          Case{"true", "yes", false}, Case{"1 ", "1", false}}) {
        SCOPED_TRACE(std::string(c.internet) + "/" + c.update);
        Reset_App_State();
        Write_All(dir.file("Velunor.xml"), Settings_Xml("", c.internet, c.update));
        auto w = Start_Window();
        EXPECT_EQ(w->Timer_Update->isActive(), c.runs);
        EXPECT_EQ(w->Timer_Update->interval(), 60000);
    }
}

TEST_F(MainWin_Test, Timer_Tick_Shows_Or_Hides_The_Update_Link_And_Then_Waits_Two_Hours)
{
    // Sets the host that goes into the link's address; the check itself is replaced below and
    // never connects.
    setenv("VELUNOR_SERVER", "127.0.0.1:8123", 1);
    Write_All(dir.file("Velunor.xml"), Settings_Xml("", "1", "1"));
    auto w = Start_Window();
    w->show();
    // Atomics, because the check runs off the window thread, as the held-check test below shows.
    std::atomic<int> checks{0};
    std::atomic<bool> newer{true};
    w->Version_Check = [&] {
        ++checks;
        return newer.load();
    };

    w->Timer_UpdateTimer();
    // The timer is stopped while a check runs, so no tick starts a second one meanwhile.
    EXPECT_FALSE(w->Timer_Update->isActive()) << "the timer is off during the check";
    ASSERT_TRUE(Wait_For_Answer(w->Version_Checker));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(w->LL_Update->isVisible());
    EXPECT_TRUE(w->LL_Update->text().contains("New Version Available. Click Here for more Details"));
    EXPECT_TRUE(
        w->LL_Update->text().contains("href=\"http://127.0.0.1:8123/Home/download/download.asp#GW40915\""))
        << w->LL_Update->text().toStdString();
    EXPECT_TRUE(w->Timer_Update->isActive());
    EXPECT_EQ(w->Timer_Update->interval(), 7200000);

    // A click on the link opens its target.
    QTest::mouseClick(w->LL_Update, Qt::LeftButton, {}, QPoint(4, w->LL_Update->height() / 2));
    ASSERT_EQ(opened_urls.size(), 1u);
    EXPECT_EQ(opened_urls[0].toString(), "http://127.0.0.1:8123/Home/download/download.asp#GW40915");

    // Second round: no newer version hides the link, and the timer is re-armed at two hours all
    // the same.
    newer = false;
    w->Timer_UpdateTimer();
    ASSERT_TRUE(Wait_For_Answer(w->Version_Checker));
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(w->LL_Update->isVisible());
    EXPECT_EQ(w->Timer_Update->interval(), 7200000);
    EXPECT_TRUE(w->Timer_Update->isActive());
}

// A stand-in check that waits for the test's release. Its state is shared, so
// a check left running by a failed test touches nothing freed.
struct Held_Check {
    // How many checks have begun; the tests expect it never to pass 1.
    std::atomic<int> started{0};
    std::atomic<bool> on_window_thread{false};
    std::atomic<bool> release{false};
    // Taken when the test creates the object, on the thread that also runs the window.
    std::thread::id window_thread = std::this_thread::get_id();

    static void Install(TFVelunorFirmWare &w, const std::shared_ptr<Held_Check> &held, bool answer)
    {
        // The lambda holds its own shared_ptr, so the state stays alive even if the window or test
        // is gone before the check ends.
        w.Version_Check = [held, answer] {
            ++held->started;
            held->on_window_thread = std::this_thread::get_id() == held->window_thread;
            // Waits in 2 ms sleeps until the test sets release, so the checker stays busy as long
            // as the test needs.
            while (!held->release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return answer;
        };
    }
};

// The timer tick starts the check on another thread and returns at once. A second tick while that
// check is under way starts no other. The answer, once released, shows the link and re-arms the
// timer for two hours.
TEST_F(MainWin_Test, Timer_Check_Runs_Off_The_Window_Thread_And_Never_Twice)
{
    Write_All(dir.file("Velunor.xml"), Settings_Xml("", "1", "1"));
    auto w = Start_Window();
    w->show();
    auto held = std::make_shared<Held_Check>();
    Held_Check::Install(*w, held, true);

    // Returns while the check still waits for the release: the window is free.
    w->Timer_UpdateTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->started == 1; }, 30000));
    EXPECT_FALSE(held->on_window_thread);
    EXPECT_TRUE(w->Version_Checker->Busy());

    // The next tick (here after Options restarted the timer) finds the check
    // under way and starts none.
    w->Switch_Update_Timer();
    EXPECT_TRUE(w->Timer_Update->isActive());
    w->Timer_UpdateTimer();
    EXPECT_FALSE(w->Timer_Update->isActive());
    // Gives a wrongly started second check time to show up in started.
    QTest::qWait(50);
    EXPECT_EQ(held->started, 1);

    held->release = true;
    ASSERT_TRUE(Wait_For_Answer(w->Version_Checker));
    EXPECT_EQ(held->started, 1);
    EXPECT_TRUE(w->LL_Update->isVisible());
    EXPECT_TRUE(w->Timer_Update->isActive()) << "the answer re-arms the timer";
    EXPECT_EQ(w->Timer_Update->interval(), 7200000);
}

// Options switches the update check off while a check is held. The answer that arrives afterwards
// must not re-arm the timer.
TEST_F(MainWin_Test, An_Answer_After_Options_Switched_The_Check_Off_Leaves_The_Timer_Off)
{
    Write_All(dir.file("Velunor.xml"), Settings_Xml("", "1", "1"));
    auto w = Start_Window();
    auto held = std::make_shared<Held_Check>();
    Held_Check::Install(*w, held, false);
    w->Timer_UpdateTimer();
    App.Update_Check_Enabled = false;
    w->Switch_Update_Timer();
    held->release = true;
    ASSERT_TRUE(Wait_For_Answer(w->Version_Checker));
    EXPECT_FALSE(w->Timer_Update->isActive());
}

TEST_F(MainWin_Test, Real_Version_Check_Failing_Hides_The_Link)
{
    // The default check against a refused loopback port: every failure is false.
    auto w = Start_Window();
    // A null Version_Check leaves the window's own check in place; against the fixture's port 1 it
    // fails at once, and the failure counts as no newer version.
    w->Version_Check = nullptr;
    // Shown beforehand, so hiding it is the failed check's doing.
    w->LL_Update->show();
    w->Timer_UpdateTimer();
    ASSERT_TRUE(Wait_For_Answer(w->Version_Checker));
    EXPECT_FALSE(w->LL_Update->isVisibleTo(w.get()));
}

// A click on the maker label opens the server's home page with the software code as a query,
// through the URL opener and not a started program.
TEST_F(MainWin_Test, Maker_Label_Opens_The_Home_Page)
{
    setenv("VELUNOR_SERVER", "127.0.0.1:8123", 1);
    auto w = Start_Window();
    w->show();
    EXPECT_EQ(w->L_Brevant->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(w->L_Brevant, Qt::LeftButton);
    ASSERT_EQ(opened_urls.size(), 1u);
    EXPECT_EQ(opened_urls[0].toString(), "http://127.0.0.1:8123/HOME/default.asp?frompg=RT40915");
    EXPECT_TRUE(started_programs.empty());
}

TEST_F(MainWin_Test, Web_Address_Stays_Inside_The_Window)
{
    for (const char *host :
         {"127.0.0.1:8123", "www.velunor.example", "updates.long-host-name.example:8080"}) {
        setenv("VELUNOR_SERVER", host, 1);
        auto w = Start_Window();
        // Hosts shorter than 24 characters are the label text; the last one is 35 characters long,
        // so only its tooltip is checked.
        if (std::string(host).size() < 24)
            EXPECT_EQ(w->L_Brevant->text(), host);
        else
            EXPECT_EQ(w->L_Brevant->toolTip(), host);
        EXPECT_EQ(w->L_Brevant->x(), 565);
        // The label must end inside the window and be no narrower than its text needs, whichever
        // host is shown.
        EXPECT_LE(w->L_Brevant->geometry().right(), w->width()) << host;
        EXPECT_GE(w->L_Brevant->width(), w->L_Brevant->sizeHint().width()) << host << " is cut off";
    }
}

// Change_Language reloads every text from the language table except the two configuration labels,
// which keep the opened configuration's texts.
TEST_F(MainWin_Test, Change_Language_Renews_Every_Text_But_The_Configuration_Labels)
{
    Make_Conf_Folder("Plant A");
    Write_All(dir.file("Velunor.xml"), Settings_Xml("Plant A", "0", "0"));
    auto w = Start_Window();
    ASSERT_EQ(w->L_Name_Conf_L2->text(), "Plant A");

    // Each index listed gets "X" plus its own number, so every widget shows which index it reads;
    // Btn_Prm_Gen, for example, must show X20.
    for (int i : {0, 1, 8, 9, 11, 12, 13, 14, 15, 16, 17, 20, 25, 27, 33, 35})
        App.Lang_Strings[i] = "X" + std::to_string(i);
    w->Change_Language();

    EXPECT_EQ(w->L_Begin->text(), "X0");
    EXPECT_EQ(w->L_Step_1->text(), "X1");
    EXPECT_EQ(w->L_Step_8->text(), "X8");
    EXPECT_EQ(w->Btn_Info->toolTip(), "X12");
    EXPECT_EQ(w->Btn_Opz->toolTip(), "X13");
    EXPECT_EQ(w->Btn_Close->toolTip(), "X14");
    EXPECT_EQ(w->Btn_New->text(), "X15");
    EXPECT_EQ(w->Btn_Open->text(), "X16");
    EXPECT_EQ(w->Btn_CreateBin->text(), "X17");
    EXPECT_EQ(w->Btn_Prm_Gen->text(), "X20");
    EXPECT_EQ(w->FNew_Project->windowTitle(), "X25");
    EXPECT_EQ(w->FNew_Project->Label1->text(), "X27");
    EXPECT_EQ(w->FOpenConf->windowTitle(), "X33");
    EXPECT_EQ(w->FOpenConf->Label1->text(), "X35");
    // Set only when a configuration is opened or created.
    EXPECT_EQ(w->L_Name_Conf->text(), "Opened Configuration of the Converter : ");
    EXPECT_EQ(w->L_Name_Conf_L2->text(), "Plant A");
    // T reads the same table, so it sees the replaced entry too.
    EXPECT_EQ(T(11), "X11");
}
