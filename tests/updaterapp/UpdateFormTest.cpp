// The updater's window: modes, layout and the form's own logic, over a
// scripted link. The same window over the real link and the simulator is in
// ServicePanelTest.cpp.
#include "FakeLink.h"
#include "UiWait.h"
#include "Unit1Form.h"
#include "progressForm.h"

#include "TempDir.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

// Seams that record: links made (kept by the window, looked at through
// these pointers), dialogs run, boxes shown, trace lines.
struct Form_Record {
    // Raw pointers to the links handed to the window, in creation order. The window owns them
    // through the unique_ptr that make_link returns, so they stay valid as long as the window
    // lives.
    std::vector<Fake_Link *> links;
    std::vector<std::string> ports;
    // Applied to each new link before the window gets it, so a test sets it before the press that
    // creates the link.
    std::function<void(Fake_Link &)> script;
    std::vector<QString> dialog_dirs;
    QString dialog_answer; // empty: the user cancels
    std::vector<QString> warnings, errors;
    std::vector<std::string> trace;

    // make_link records the port it was given. run_dialog records the directory the dialog was set
    // to and answers at once without showing anything. The boxes and the trace only collect their
    // text.
    Update_Form_Seams Seams()
    {
        Update_Form_Seams s;
        s.make_link = [this](const std::string &port) {
            auto link = std::make_unique<Fake_Link>();
            if (script)
                script(*link);
            links.push_back(link.get());
            ports.push_back(port);
            return link;
        };
        s.run_dialog = [this](QFileDialog &d) {
            dialog_dirs.push_back(d.directory().absolutePath());
            return dialog_answer;
        };
        s.warning_box = [this](const QString &t) { warnings.push_back(t); };
        s.error_box = [this](const QString &t) { errors.push_back(t); };
        s.trace = [this](const std::string &l) { trace.push_back(l); };
        return s;
    }
};

// The status labels take their colour from the WindowText role of their palette, so that role is
// what is compared.
QColor Text_Colour(const QLabel *l)
{
    return l->palette().color(QPalette::WindowText);
}

TEST(UpdateForm, ServiceModeWithoutParameters)
{
    TempDir dir;
    Form_Record rec;
    TFUpdate f(QString::fromStdString(dir.path()), {}, rec.Seams());
    EXPECT_EQ(f.Mode(), Update_Mode::Service);
    EXPECT_EQ(f.windowTitle(), "RT40915 Serial Update");
    EXPECT_EQ(f.size(), QSize(442, 237));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // fixed size
    EXPECT_TRUE(f.Panel_Auto->isHidden());
    EXPECT_FALSE(f.Panel_Button->isHidden());
    EXPECT_EQ(f.Panel_Button->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(f.Exe_Dir, QString::fromStdString(dir.path()) + "/");
    EXPECT_FALSE(f.Protection_OK);

    const std::pair<QPushButton *, const char *> buttons[] = {
        {f.Button2, "Init"},
        {f.Button12, "Read Protection"},
        {f.Button5, "Read program memory"},
        {f.Button6, "Write program memory"},
        {f.Button1, "Del ext memory"},
        {f.Button3, "Read ext mem PG"},
        {f.Button8, "Read ext mem Var"},
        {f.Button9, "Read ext mem Page"},
        {f.Button7, "Write ext mem PG"},
        {f.Button10, "Write ext mem Var"},
        {f.Button11, "Write ext mem Page"},
    };
    // Only Button9 and Button11 are disabled. Every other button must be enabled.
    for (const auto &[button, caption] : buttons) {
        EXPECT_EQ(button->text(), caption);
        bool no_operation = button == f.Button9 || button == f.Button11;
        EXPECT_EQ(button->isEnabled(), !no_operation) << caption;
    }
    EXPECT_EQ(f.Label5->text(), "Com Port:");
    for (QLabel *l : {f.Label1, f.Label2, f.Label3})
        EXPECT_EQ(l->text(), "----");
    EXPECT_EQ(f.Label9->text(), "Label9");
    ASSERT_EQ(f.CB_ComPort->count(), 10);
    EXPECT_EQ(f.CB_ComPort->itemText(0), "Com1");
    EXPECT_EQ(f.CB_ComPort->itemText(9), "Com10");
    EXPECT_EQ(f.CB_ComPort->currentIndex(), 0);
    EXPECT_TRUE(f.CB_ComPort->isEditable());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 1000);
    EXPECT_FALSE(f.T_Avvio_Auto->isActive());
    EXPECT_EQ(f.SaveDialog1->defaultSuffix(), "bin");
    EXPECT_TRUE(f.SaveDialog1->nameFilters() == QStringList{"All Files (*)"} ||
                f.SaveDialog1->nameFilters().isEmpty());
    EXPECT_EQ(f.Fprogress->windowTitle(), "Progress");
    EXPECT_EQ(f.Fprogress->BitBtn1->text(), "Cancel");
    EXPECT_EQ(f.Fprogress->Timer1->interval(), 100);
    EXPECT_FALSE(f.Fprogress->Timer1->isActive());

    // Nothing talks to a device before Init: no link, no dialog, no status line.
    for (QPushButton *b :
         {f.Button12, f.Button5, f.Button6, f.Button1, f.Button3, f.Button8, f.Button7, f.Button10})
        b->click();
    // The wait is longer than one 1000 ms tick of Timer1. Label3 staying "----" shows that the
    // status line does nothing while there is no link.
    Run_Events_For(1200ms);
    EXPECT_TRUE(rec.links.empty());
    EXPECT_TRUE(rec.dialog_dirs.empty());
    EXPECT_TRUE(rec.warnings.empty());
    EXPECT_EQ(f.Label3->text(), "----");
    EXPECT_EQ(f.Label9->text(), "Label9");
    EXPECT_TRUE(rec.trace.empty());
}

TEST(UpdateForm, AutomaticModeLayout)
{
    TempDir dir;
    Form_Record rec;
    TFUpdate f(QString::fromStdString(dir.path()), {"COM7", "fw", "NO", "NO", "NO", "fw.sim", "bank.bin"},
               rec.Seams());
    EXPECT_EQ(f.Mode(), Update_Mode::Automatic);
    EXPECT_EQ(f.size(), QSize(402, 162));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.Panel_Auto->isHidden());
    EXPECT_TRUE(f.Panel_Button->isHidden());
    EXPECT_EQ(f.L_Version->text(), "Ver. 1.100");
    for (QLabel *l : {f.LInit, f.LFirm, f.LProj}) {
        EXPECT_EQ(l->text(), "Waiting...");
        EXPECT_EQ(Text_Colour(l), QColor(0, 0, 0));
        EXPECT_TRUE(l->font().bold());
    }
    QStringList captions;
    for (QLabel *l : f.Panel_Auto->findChildren<QLabel *>())
        captions << l->text();
    for (const char *c : {"INIT :", "FIRMWARE :", "PROJECT :"})
        EXPECT_TRUE(captions.contains(c)) << c;
    EXPECT_EQ(f.GPB->minimum(), 0);
    EXPECT_EQ(f.GPB->maximum(), 100);
    EXPECT_EQ(f.GPB->value(), 0);
    // The sequence starts from this single-shot 300 ms timer. No events have run yet, so no link
    // exists.
    EXPECT_TRUE(f.T_Avvio_Auto->isActive());
    EXPECT_TRUE(f.T_Avvio_Auto->isSingleShot());
    EXPECT_EQ(f.T_Avvio_Auto->interval(), 300);
    EXPECT_TRUE(rec.links.empty()); // nothing before the start timer
}

TEST(UpdateForm, RefusedCommandLineShowsTheMessageOnly)
{
    TempDir dir;
    Form_Record rec;
    TFUpdate f(QString::fromStdString(dir.path()), {"COM7", "NO", "FR", "NO", "PR", "fw.sim", "bank.bin"},
               rec.Seams());
    EXPECT_TRUE(f.Refused());
    EXPECT_EQ(rec.errors, std::vector<QString>{"Error!!! No update must do into device."});
    // The start timer is never armed, so 500 ms of events, longer than its 300 ms, still creates
    // no link.
    EXPECT_FALSE(f.T_Avvio_Auto->isActive());
    Run_Events_For(500ms);
    EXPECT_TRUE(rec.links.empty());
}

TEST(UpdateForm, AutomaticSequenceShowsItsStatusesAndTrace)
{
    TempDir dir;
    Write_All(dir.file("fw.sim"), std::string(1000, '\x11'));
    Form_Record rec;
    TFUpdate f(QString::fromStdString(dir.path()),
               {R"(\\.\COM7)", "FW", "FR", "NO", "NO", dir.file("fw.sim"), dir.file("bank.bin")},
               rec.Seams());
    // No project option is given, so PROJECT stays "Not Used" throughout. The FR option adds the
    // read-back step after the 1000-byte write. A new trace line appears for each status change.
    ASSERT_TRUE(Wait_Until([&] { return !rec.trace.empty() && rec.trace.back() == "Sequence finished"; }));
    ASSERT_EQ(rec.links.size(), 1u);
    EXPECT_EQ(rec.ports[0], R"(\\.\COM7)");
    // The port from the command line also ends up in the selector, unchanged.
    EXPECT_EQ(f.CB_ComPort->currentText(), R"(\\.\COM7)");
    EXPECT_EQ(rec.trace, (std::vector<std::string>{
                             "INIT: Waiting... | FIRMWARE: Waiting... | PROJECT: Not Used",
                             "INIT: OK | FIRMWARE: Waiting... | PROJECT: Not Used",
                             "INIT: OK | FIRMWARE: Write in Progress... | PROJECT: Not Used",
                             "INIT: OK | FIRMWARE: Read in Progress... | PROJECT: Not Used",
                             "INIT: OK | FIRMWARE: OK | PROJECT: Not Used",
                             "Sequence finished",
                         }));
    EXPECT_EQ(f.LInit->text(), "OK");
    EXPECT_EQ(Text_Colour(f.LInit), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(f.LFirm->text(), "OK");
    EXPECT_EQ(f.LProj->text(), "Not Used");
    EXPECT_EQ(Text_Colour(f.LProj), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(f.GPB->value(), 100);
    EXPECT_TRUE(f.Protection_OK);
    EXPECT_EQ(f.Label9->text(), "OK");
    EXPECT_FALSE(f.Sequence_Running());
}

TEST(UpdateForm, ClosingTheWindowDuringATransferEndsTheSequence)
{
    TempDir dir;
    Write_All(dir.file("fw.sim"), std::string(3000, '\x11'));
    Form_Record rec;
    // A stalled link keeps the firmware write running, so the close happens in the middle of a
    // transfer.
    rec.script = [](Fake_Link &l) { l.stall = true; };
    TFUpdate f(QString::fromStdString(dir.path()),
               {"COM7", "FW", "NO", "NO", "NO", dir.file("fw.sim"), dir.file("bank.bin")}, rec.Seams());
    f.show();
    ASSERT_TRUE(Wait_Until([&] { return f.LFirm->text() == "Write in Progress..."; }));
    f.close();
    EXPECT_FALSE(f.Sequence_Running());
    ASSERT_EQ(rec.links.size(), 1u);
    // Closing stops the transfer once and leaves the link idle. The sequence never finishes
    // afterwards, even with events running for another 500 ms.
    EXPECT_EQ(rec.links[0]->stops, 1);
    EXPECT_EQ(rec.links[0]->Peek().Link_State, Link_Control::Idle);
    Run_Events_For(500ms);
    EXPECT_NE(rec.trace.back(), "Sequence finished");
    EXPECT_FALSE(f.T_Auto->isActive());
}

class ServiceForm : public ::testing::Test
{
  protected:
    TempDir dir;
    Form_Record rec;
    std::unique_ptr<TFUpdate> f;

    // Building the window is kept apart from the test body, so a test can set rec.script or other
    // fields first. The link itself is only made when Init is pressed.
    void Make()
    {
        f = std::make_unique<TFUpdate>(QString::fromStdString(dir.path()), std::vector<std::string>{},
                                       rec.Seams());
    }
    // Init, and the result in Label1 after the pause.
    void Init()
    {
        f->Button2->click();
        // Waits for Label1 to leave "----", so a caller that needs a second result must reset the
        // label first.
        ASSERT_TRUE(Wait_Until([&] { return f->Label1->text() != "----"; }));
    }
    // Returns the link made most recently, which the window keeps and uses after a second Init.
    Fake_Link &Link() { return *rec.links.back(); }
};

TEST_F(ServiceForm, InitUsesThePortSelectorAndReportsTheResult)
{
    Make();
    f->CB_ComPort->setCurrentText("Com3");
    auto pressed = std::chrono::steady_clock::now();
    Init();
    // Init pauses for at least 1200 ms before it reports its result.
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 1200ms);
    EXPECT_EQ(rec.ports, std::vector<std::string>{"Com3"});
    EXPECT_EQ(f->Label1->text(), "Initialized");

    // A second link whose port did not open; the first is kept.
    rec.script = [](Fake_Link &l) {
        l.port_open = 0;
        l.protection_answers = false;
    };
    f->Label1->setText("----");
    Init();
    EXPECT_EQ(f->Label1->text(), "Error in init");
    EXPECT_EQ(rec.links.size(), 2u);
    EXPECT_EQ(f->Link(), rec.links[1]);
}

TEST_F(ServiceForm, GateRefusesWithProtectionBox)
{
    // This word is neither the expected value nor 0, so the protection check fails.
    rec.script = [](Fake_Link &l) { l.protection = 0x0BADF00D; };
    Make();
    Init();
    rec.dialog_answer = QString::fromStdString(dir.file("dump.bin"));
    f->Button5->click();
    ASSERT_TRUE(Wait_Until([&] { return !rec.warnings.empty(); }));
    EXPECT_EQ(rec.warnings, std::vector<QString>{"Protection"});
    EXPECT_EQ(f->Label9->text(), "NO");
    EXPECT_FALSE(f->Protection_OK);
    // The gate runs before the file dialog: after a failed check, no dialog opens and only the
    // protection read reaches the link.
    EXPECT_TRUE(rec.dialog_dirs.empty());
    EXPECT_EQ(Link().requests.size(), 1u); // the protection read only

    // Read Protection alone shows the verdict without a box.
    Link().protection = 0;
    // Read Protection alone passes with a word of 0, sets Protection_OK and shows no box. The
    // warning count stays at 1.
    f->Button12->click();
    ASSERT_TRUE(Wait_Until([&] { return f->Label9->text() == "OK"; }));
    EXPECT_TRUE(f->Protection_OK);
    EXPECT_EQ(rec.warnings.size(), 1u);
}

TEST_F(ServiceForm, CancelledDialogStartsNothing)
{
    Make();
    Init();
    // Each button opens its dialog in the program folder. dialog_answer is empty, which counts as
    // a cancel, so no transfer is ever requested.
    for (QPushButton *b : {f->Button5, f->Button3, f->Button8, f->Button6, f->Button7, f->Button10}) {
        std::size_t before = rec.dialog_dirs.size();
        b->click();
        ASSERT_TRUE(Wait_Until([&] { return rec.dialog_dirs.size() == before + 1; }))
            << b->text().toStdString();
        EXPECT_EQ(rec.dialog_dirs.back(), QString::fromStdString(dir.path())) << b->text().toStdString();
    }
    // After the cancels, only protection reads remain in the link's request list.
    for (const auto &r : Link().requests)
        EXPECT_EQ(r.op, "protection");
    EXPECT_FALSE(f->Fprogress->isVisible());
    EXPECT_TRUE(rec.warnings.empty());
}

TEST_F(ServiceForm, EachButtonMakesItsRequest)
{
    Make();
    Init();
    Write_All(dir.file("src.bin"), std::string(100, '\x42'));
    const struct {
        QPushButton *button;
        const char *op;
        int index;
        const char *file;
    } table[] = {
        {f->Button5, "read_prog", 0, "prog.bin"}, {f->Button6, "write_prog", 0, "src.bin"},
        {f->Button3, "read_ext", 0, "pg.bin"},    {f->Button8, "read_ext", 1, "var.bin"},
        {f->Button7, "write_ext", 0, "src.bin"},  {f->Button10, "write_ext", 1, "src.bin"},
    };
    Link().blocks_per_look = 64;
    for (const auto &row : table) {
        SCOPED_TRACE(row.button->text().toStdString());
        rec.dialog_answer = QString::fromStdString(dir.file(row.file));
        row.button->click();
        ASSERT_TRUE(Wait_Until([&] { return f->Fprogress->isVisible(); }));
        const Fake_Link::Request &r = Link().requests.back();
        EXPECT_EQ(r.op, row.op);
        EXPECT_EQ(r.area, row.index);
        EXPECT_EQ(r.file, dir.file(row.file));
        if (r.op.rfind("read", 0) == 0) {
            EXPECT_EQ(r.length, 0u); // the whole area or page
        }
        ASSERT_TRUE(Wait_Until([&] { return !f->Fprogress->isVisible(); }));
    }
    // With no length given, a whole program area reads as 131072 bytes and page 1 of external
    // memory as 65536 bytes.
    EXPECT_EQ(Read_All(dir.file("prog.bin")).size(), 131072u);
    EXPECT_EQ(Read_All(dir.file("var.bin")).size(), 65536u);
    std::vector<uint8_t> pg = Link().Memory(1, 0, 128);
    // Only the first 100 bytes come from the file. The rest of the 128-byte block is padded with
    // zeros by the fake.
    EXPECT_EQ(std::string(pg.begin(), pg.begin() + 100), std::string(100, '\x42'));

    // The erase finishes at once in the fake, so the byte reads 0xFF again and no progress window
    // opens.
    f->Button1->click();
    ASSERT_TRUE(Wait_Until([&] { return Link().requests.back().op == "erase"; }));
    EXPECT_EQ(Link().Memory(1, 0, 1)[0], 0xFF);
    EXPECT_FALSE(f->Fprogress->isVisible()); // no progress window for the erase
}

TEST_F(ServiceForm, StatusLineAndProgressCancel)
{
    Make();
    Init();
    // Label3 shows three numbers separated by two spaces. It reads "0  0  0" when the link is
    // idle.
    ASSERT_TRUE(Wait_Until([&] { return f->Label3->text() == "0  0  0"; }, 3s));

    rec.dialog_answer = QString::fromStdString(dir.file("dump.bin"));
    Link().stall = true;
    f->Button3->click();
    ASSERT_TRUE(Wait_Until([&] { return f->Fprogress->isVisible(); }));
    // The first number becomes 5, the state Begin sets for a read. It stays there because the
    // stalled read never confirms a block.
    ASSERT_TRUE(Wait_Until([&] { return f->Label3->text() == "5  0  0"; }, 3s));
    // The progress window's Cancel calls the link's Cancel exactly once. Closing that window then
    // stops the transfer as well.
    f->Fprogress->BitBtn1->click();
    EXPECT_EQ(Link().cancels, 1);
    ASSERT_TRUE(Wait_Until([&] { return !f->Fprogress->isVisible(); }, 3s));
    EXPECT_GE(Link().stops, 1); // closing stops the transfer
}

} // namespace
