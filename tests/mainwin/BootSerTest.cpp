// The serial update dialog: its two pages, the port list and what reaches the
// updater, with the updater replaced by a program that records its arguments.
#include "MainWinFixture.h"

#include "ProgramFolder.h"

#include "BootSimulator.h"
#include "PortInfo.h"
#include "UBootSer.h"
#include "UBootSerForm.h"
#include "ULanguage.h"
#include "UOpenConf.h"
#include "UVelunorFirmWareForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <filesystem>
#include <grp.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// The lock holder's shell is spawned with the test's own environment, so PATH finds sh, flock and
// sleep.
extern char **environ;

namespace
{

namespace fs = std::filesystem;

// Every COM number of the program folder points at a device that does not
// exist, except those given: the dialog lists exactly these, whatever serial
// devices the machine has.
void Only_Ports(const std::string &program_dir, const std::map<int, std::string> &ports)
{
    // COM1 to COM256 are all relinked. For example, ports {{3, "/dev/null"}} leaves COM3 as the
    // only number whose link leads to an existing device.
    for (int n = 1; n <= 256; ++n) {
        auto it = ports.find(n);
        Link_Com_Port(program_dir, n, it != ports.end() ? it->second : program_dir + "/no-such-device");
    }
}

// Collects the combo box texts in display order so they can be compared with a QStringList.
QStringList Items(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The updater's place in the program folder taken by a script that writes
// its arguments, NUL-separated, to args beside it.
void Install_Recorder(const std::string &program_dir)
{
    std::string path = program_dir + "/Ser_40915_Update";
    // printf with '%s\0' writes $0 and then each argument, each followed by a NUL. Arguments with
    // spaces, quotes or $ therefore come back intact through Split_Nul, and the first element is
    // the script's own path.
    Write_All(path, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$(dirname \"$0\")/args\"\n");
    // Without mode 0755 the script cannot be started; a later test sets 0644 on purpose to get
    // Permission denied.
    chmod(path.c_str(), 0755);
}

// Start_With_Conf writes this as each configuration's ParGen.xml.
const char *Serial_Par_Gen = "<Par_Gen><Device_Type>0</Device_Type></Par_Gen>";

class BootSer_Test : public MainWin_Test
{
  protected:
    // The main window with the configuration name open, set for the serial route.
    std::unique_ptr<TFVelunorFirmWare> Start_With_Conf(const std::string &name)
    {
        auto w = Start_Window();
        Make_Conf_Folder(name);
        Write_All(Projects() + "/" + name + "/ParGen.xml", Serial_Par_Gen);
        // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(Open_Configuration(name));
        return w;
    }
    // What the main window's Update Device leads to: the dialog, with action
    // run on it while it is open; it is closed afterwards by its close box.
    void Update_Device(TFVelunorFirmWare &w, const std::function<void(TFBootSer *)> &action)
    {
        Run_Update_Dialog(w, "TFBootSer", [&](QDialog *d) { action(static_cast<TFBootSer *>(d)); });
    }
    // Port only, selected, then Next.
    static void To_Page_2(TFBootSer *f)
    {
        QTest::mouseClick(f->Btn_Next, Qt::LeftButton);
        // ASSERT_EQ in a void helper returns only from To_Page_2, so the caller's lambda goes on
        // even if the page did not change.
        ASSERT_EQ(f->Page(), 2);
    }
};

TEST_F(BootSer_Test, Pages_Show_Their_Controls_At_Their_Places)
{
    auto w = Start_With_Conf("Line1");
    // The ports are linked after the window starts but before the dialog opens. The dialog probes
    // when it is shown, so it sees COM3 and COM12.
    Only_Ports(dir.path(), {{3, "/dev/null"}, {12, "/dev/null"}});
    TFBootSer *f = w->FBootSer;
    struct Place {
        QWidget *control;
        int page, left, top, width, height; // width, height 0: not fixed
    };
    const Place places[] = {
        {f->L_Steps1, 1, 16, 75, 0, 0},       {f->L_Steps2, 1, 36, 93, 0, 0},
        {f->L_Steps3, 1, 36, 112, 0, 0},      {f->L_Steps4, 1, 36, 131, 0, 0},
        {f->CB_Com, 1, 54, 151, 149, 0},      {f->Btn_COM_List, 1, 209, 148, 34, 28},
        {f->L_Steps5, 1, 36, 176, 0, 0},      {f->Btn_Cancel, 1, 16, 199, 110, 28},
        {f->Btn_Next, 1, 134, 199, 110, 28},  {f->L_Options, 2, 16, 75, 0, 0},
        {f->CB_Firmware, 2, 36, 96, 0, 0},    {f->CB_Read_Firm, 2, 56, 119, 0, 0},
        {f->CB_Conf, 2, 36, 142, 0, 0},       {f->CB_Read_Conf, 2, 56, 165, 0, 0},
        {f->Btn_Update, 2, 16, 199, 228, 28},
    };
    auto check_page = [&](int page) {
        for (const Place &p : places) {
            SCOPED_TRACE(p.control->metaObject()->className() + std::string(" at ") + std::to_string(p.left) +
                         "," + std::to_string(p.top));
            // Both pages' controls are checked on each call: a control must be visible on its own
            // page and hidden on the other.
            EXPECT_EQ(p.control->isVisible(), p.page == page);
            // mapTo(f, 0,0) gives the control's top-left corner in dialog coordinates, even when
            // it sits inside a nested container.
            EXPECT_EQ(p.control->mapTo(f, QPoint(0, 0)), QPoint(p.left, p.top));
            if (p.width)
                EXPECT_EQ(p.control->width(), p.width);
            if (p.height)
                EXPECT_EQ(p.control->height(), p.height);
        }
    };

    Update_Device(*w, [&](TFBootSer *f) {
        EXPECT_EQ(f->size(), QSize(350, 233));
        EXPECT_EQ(f->windowTitle(), "Update Device by Serial");
        EXPECT_EQ(f->L_SW_Code->text(), "RT40915");
        EXPECT_EQ(f->L_SW_Desc->text(), "Update Device Using the Serial Port");
        EXPECT_EQ(f->L_Steps3->text(), "2 - Insert the Boot Jumper to set the Boot Mode");
        EXPECT_EQ(f->Btn_COM_List->toolTip(), "Update COM Ports List");
        EXPECT_EQ(f->Btn_Update->text(), "Execute Update Firmware");
        EXPECT_FALSE(f->CB_Com->isEditable());
        check_page(1);
        // The list holds only the two linked ports, in numeric order, and the first is made
        // current.
        EXPECT_EQ(Items(f->CB_Com), QStringList({"COM3", "COM12"}));
        EXPECT_EQ(f->CB_Com->currentText(), "COM3");

        // Probing again goes back to the first port and sees a new one.
        f->CB_Com->setCurrentIndex(1);
        // COM5 is linked while the dialog is open, so only the list button's new probe can find
        // it. It sorts between 3 and 12, and the selection returns to COM3 although COM12 was
        // chosen.
        Link_Com_Port(dir.path(), 5, "/dev/null");
        QTest::mouseClick(f->Btn_COM_List, Qt::LeftButton);
        EXPECT_EQ(Items(f->CB_Com), QStringList({"COM3", "COM5", "COM12"}));
        EXPECT_EQ(f->CB_Com->currentText(), "COM3");

        To_Page_2(f);
        check_page(2);
        // All four update options start checked.
        EXPECT_EQ(f->Options().Firmware && f->Options().Read_Firm && f->Options().Conf &&
                      f->Options().Read_Conf,
                  true);
        // These two are unchecked here so that the second opening can show the boxes keep their
        // state.
        f->CB_Read_Firm->setChecked(false);
        f->CB_Conf->setChecked(false);
    });

    // A second opening starts on page 1 and probes again; the boxes keep their choices.
    Link_Com_Port(dir.path(), 3, dir.path() + "/no-such-device");
    // COM3 now leads to a missing device, so the probe on reopening drops it and leaves COM5 and
    // COM12.
    Update_Device(*w, [&](TFBootSer *f) {
        check_page(1);
        EXPECT_EQ(Items(f->CB_Com), QStringList({"COM5", "COM12"}));
        TBoot_Ser_Options o = f->Options();
        EXPECT_TRUE(o.Firmware && !o.Read_Firm && !o.Conf && o.Read_Conf);
    });
    // Nothing in this test presses Update, so no program is started and no message appears.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(started_programs.empty());
}

TEST_F(BootSer_Test, Next_Without_A_Port_Shows_Message_73_And_Stays_On_Page_1)
{
    auto w = Start_With_Conf("Line1");
    // With an empty map, every COM number leads to the missing device, so the port list is empty.
    Only_Ports(dir.path(), {});
    Update_Device(*w, [&](TFBootSer *f) {
        EXPECT_EQ(f->CB_Com->count(), 0);
        EXPECT_TRUE(f->CB_Com->currentText().isEmpty());
        // Next with an empty selection must show the message and leave page 1 in place: Next stays
        // shown and Update stays hidden.
        QTest::mouseClick(f->Btn_Next, Qt::LeftButton);
        EXPECT_EQ(f->Page(), 1);
        EXPECT_TRUE(f->Btn_Next->isVisible());
        EXPECT_FALSE(f->Btn_Update->isVisible());
    });
    EXPECT_EQ(messages, QStringList{"Error! Select the COM port to use for the Update\n"
                                    "No serial device is connected to this computer."});
}

TEST_F(BootSer_Test, The_Updater_Receives_Port_Options_And_Both_Paths)
{
    // codes are the four words the updater receives for Firmware, Read_Firm, Conf and Read_Conf,
    // with NO for each unchecked box. For example, fw=false and fr=true give NO then FR.
    struct Case {
        const char *conf;
        bool fw, fr, pw, pr;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"Line1", true, true, true, true, {"FW", "FR", "PW", "PR"}},
        {"Line1", false, true, false, true, {"NO", "FR", "NO", "PR"}},
        {"Line1", true, false, true, false, {"FW", "NO", "PW", "NO"}},
        {"Line1", false, false, false, false, {"NO", "NO", "NO", "NO"}},
        {"Plant  A 'b' $x", true, true, true, true, {"FW", "FR", "PW", "PR"}},
    };
    // Held for the whole loop so the updater is really started; the args file checks below depend
    // on the recorder having run.
    Scoped_Program_Starter real_starter(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conf + std::string(" ") + c.codes[0] + c.codes[1] + c.codes[2] + c.codes[3]);
        // Each case starts from fresh application state, so the previous case's window and
        // configuration do not carry over.
        Reset_App_State();
        auto w = Start_With_Conf(c.conf);
        Only_Ports(dir.path(), {{3, "/dev/null"}, {7, "/dev/null"}});
        Install_Recorder(dir.path());
        // Removing args first means a file left by the previous case cannot satisfy this case's
        // checks.
        fs::remove(dir.file("args"));
        Update_Device(*w, [&](TFBootSer *f) {
            f->CB_Com->setCurrentText("COM7");
            To_Page_2(f);
            f->CB_Firmware->setChecked(c.fw);
            f->CB_Read_Firm->setChecked(c.fr);
            f->CB_Conf->setChecked(c.pw);
            f->CB_Read_Conf->setChecked(c.pr);
            QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
            // Back from the updater: still page 2, ready to run it again.
            EXPECT_EQ(f->Page(), 2);
            EXPECT_TRUE(f->Btn_Update->isVisible());
        });
        // The expected argv is the recorder's own path, the port in the \\.\COM7 form (escaped
        // here), the four codes, the simulator file under MASTER, and the configuration's
        // bin/bank.bin. Each is a separate argument.
        std::vector<std::string> expected{dir.file("Ser_40915_Update"), "\\\\.\\COM7"};
        expected.insert(expected.end(), c.codes.begin(), c.codes.end());
        expected.push_back(dir.file("MASTER/sim40915.sim"));
        expected.push_back(Projects() + "/" + c.conf + "/bin/bank.bin");
        ASSERT_TRUE(fs::exists(dir.file("args")));
        EXPECT_EQ(Split_Nul(Read_All(dir.file("args"))), expected);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }
}

TEST_F(BootSer_Test, A_Start_That_Cannot_Happen_Is_Reported_With_Its_Cause)
{
    Scoped_Program_Starter real_starter(nullptr);
    struct Case {
        const char *conf;
        bool updater_executable;
        const char *message_part;
    };
    // A non-executable updater fails with Permission denied. An executable one runs and writes
    // args. A configuration name holding a double quote is refused before starting, with a message
    // saying why.
    const Case cases[] = {
        {"Line1", false, "Permission denied"},
        {"Line1", true, nullptr}, // the recorder runs: no message
        {"Plant \"A\"", true, "contains a double quote"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conf);
        Reset_App_State();
        messages.clear();
        auto w = Start_With_Conf(c.conf);
        Only_Ports(dir.path(), {{1, "/dev/null"}});
        Install_Recorder(dir.path());
        // 0644 removes the execute bit, so the start itself fails.
        chmod(dir.file("Ser_40915_Update").c_str(), c.updater_executable ? 0755 : 0644);
        fs::remove(dir.file("args"));
        Update_Device(*w, [&](TFBootSer *f) {
            To_Page_2(f);
            QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
        });
        if (!c.message_part) {
            EXPECT_TRUE(fs::exists(dir.file("args")));
            EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
            continue;
        }
        // A failed start means the recorder never ran, so no args file exists and exactly one
        // message gives the cause.
        EXPECT_FALSE(fs::exists(dir.file("args")));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(c.message_part)) << messages[0].toStdString();
    }
    // A missing updater names the file that is missing.
    fs::remove(dir.file("Ser_40915_Update"));
    // The recorder is deleted above, so this start fails. The message must name the full updater
    // path and the system's No such file or directory text.
    messages.clear();
    auto w = Start_With_Conf("Line1");
    Update_Device(*w, [&](TFBootSer *f) {
        To_Page_2(f);
        QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
    });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(dir.file("Ser_40915_Update"))));
    EXPECT_TRUE(messages[0].contains("No such file or directory")) << messages[0].toStdString();
}

TEST(BootSer, Command_Line_Text)
{
    TBoot_Ser_Options all;
    EXPECT_EQ(Build_Update_Command_Line("COM3", all, "/opt/tool/MASTER", "/opt/tool/PROJECTS/Line 1"),
              "\\\\.\\COM3 FW FR PW PR \"/opt/tool/MASTER/sim40915.sim\" "
              "\"/opt/tool/PROJECTS/Line 1/bin/bank.bin\"");
    EXPECT_EQ(Build_Update_Command_Line("COM12", {false, false, false, false}, "/m", "/c"),
              "\\\\.\\COM12 NO NO NO NO \"/m/sim40915.sim\" \"/c/bin/bank.bin\"");
    // A double quote cannot be quoted on this command line, so the full bank.bin path holding it
    // is returned. A space is fine inside quotes, so that case gives nullopt.
    EXPECT_EQ(Path_Unfit_For_Command_Line("/m", "/p/a\"b"),
              std::optional<std::string>("/p/a\"b/bin/bank.bin"));
    EXPECT_EQ(Path_Unfit_For_Command_Line("/m", "/p/a b"), std::nullopt);
}

} // namespace

namespace
{

// A process of its own that holds path open with an exclusive lock, as a
// terminal program or another updater would; ended by the destructor.
struct Lock_Holder {
    // pid stays -1 if the spawn fails, so the destructor then kills nothing; the test asserts pid
    // > 0.
    pid_t pid = -1;
    explicit Lock_Holder(const std::string &path)
    {
        // "sh" becomes $0 and path becomes $1. The shell opens path read-write on fd 3 and takes
        // an exclusive flock on it. exec then replaces the shell with sleep, which keeps fd 3 and
        // the lock, so the holder is reported as (sleep).
        const char *argv[] = {"sh", "-c",         "exec 3<>\"$1\"; flock -x 3; exec sleep 60",
                              "sh", path.c_str(), nullptr};
        posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char **>(argv), environ);
    }
    ~Lock_Holder()
    {
        if (pid > 0) {
            // Killing and then reaping the child leaves no zombie and releases the lock before the
            // next test.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST_F(BootSer_Test, The_Port_List_Says_What_Is_Behind_A_Port_And_Why_It_Cannot_Be_Used)
{
    auto w = Start_With_Conf("Line1");
    bootsim::Boot_Simulator sim, held_sim;
    // canonical resolves the pty path so it matches the path text the dialog reports.
    const std::string pty = fs::canonical(sim.Start_Pty()).string();
    const std::string held = fs::canonical(held_sim.Start_Pty()).string();
    Only_Ports(dir.path(), {{5, pty}, {7, "/dev/null"}, {8, held}});
    // The child takes its lock some time after it is spawned. The loop below polls up to 500 times
    // at 10 ms each, about 5 s, before the dialog is opened.
    Lock_Holder holder(held);
    ASSERT_GT(holder.pid, 0);
    // The holder has its lock once the port reads as held.
    for (int i = 0; i < 500 && Diagnose_Open(held).kind != Open_Problem_Kind::Held; ++i)
        QTest::qWait(10);

    struct Case {
        const char *port;
        std::string info;
    };
    // A pty shows its path and "Pseudo-terminal". /dev/null shows only its path. The locked pty
    // adds a second line naming the holder's pid and command.
    const Case cases[] = {
        {"COM5", pty + " - Pseudo-terminal"},
        {"COM7", "/dev/null"},
        {"COM8", held + " - Pseudo-terminal\n" + held + " is in use by another program: process " +
                     std::to_string(holder.pid) + " (sleep)."},
    };
    Update_Device(*w, [&](TFBootSer *f) {
        EXPECT_EQ(Items(f->CB_Com), QStringList({"COM5", "COM7", "COM8"}));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.port);
            f->CB_Com->setCurrentText(c.port);
            EXPECT_EQ(f->CB_Com->toolTip().toStdString(), c.info);
            // The info label carries the same tooltip as the combo box and is shown for every
            // port.
            EXPECT_EQ(f->L_Port_Info->toolTip(), f->CB_Com->toolTip());
            EXPECT_TRUE(f->L_Port_Info->isVisible());
        }
    });

    // A port present but not for this user names the group that grants it;
    // a link that points nowhere, that nothing is there.
    struct stat st {
    };
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // EACCES is passed in directly, so no real permission failure is needed. The expected group is
    // the one that owns /dev/null according to stat.
    Open_Problem p = Explain_Open_Failure("/dev/null", EACCES);
    EXPECT_EQ(p.kind, Open_Problem_Kind::No_Access);
    EXPECT_EQ(p.group, getgrgid(st.st_gid)->gr_name);
    // COM9 is linked to a path that is never created, so the link points nowhere.
    Link_Com_Port(dir.path(), 9, dir.file("gone"));
    EXPECT_EQ(Port_Info_Text("COM9", dir.path()), dir.file("gone") + " does not exist.");
}

} // namespace
