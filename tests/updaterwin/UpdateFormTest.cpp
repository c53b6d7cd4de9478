// The updater's window: modes, layout and how the window drives the sequence,
// over a scripted link. The window over the real link and the simulator is in
// ServicePanelTest.cpp.
#include "FakeLink.h"
#include "UiWait.h"
#include "Unit1Form.h"
#include "progressForm.h"

#include "TempDir.h"
#include "TraceLines.h"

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
    // These pointers are not owning: each link is handed to the window and stays alive only as
    // long as the window keeps it.
    std::vector<Fake_Link *> links;
    std::vector<std::string> ports;
    // Applied to each new link before it is handed to the window, for example to make every link
    // stall.
    std::function<void(Fake_Link &)> script;
    std::vector<QString> dialog_dirs;
    QString dialog_answer; // empty: the user cancels
    std::vector<QString> warnings, errors;
    std::vector<std::string> trace;

    // Builds seams whose callbacks capture this record, so the record must outlive any window
    // built with them.
    Update_Form_Seams Seams()
    {
        Update_Form_Seams s;
        // Runs the script first and then records the link and its port. links and ports therefore
        // stay in the same order, one entry per link made.
        s.make_link = [this](const std::string &port) {
            auto link = std::make_unique<Fake_Link>();
            if (script)
                script(*link);
            links.push_back(link.get());
            ports.push_back(port);
            return link;
        };
        // Records the folder each dialog opens in and answers with dialog_answer; an empty answer
        // acts as a cancel.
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

// Returns the colour the label draws its text in, as set in its palette.
QColor Text_Colour(const QLabel *l)
{
    return l->palette().color(QPalette::WindowText);
}

TEST(UpdateForm, ServiceModeWithoutParameters)
{
    TempDir dir;
    Form_Record rec;
    // An empty parameter list selects service mode.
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
    for (const auto &[button, caption] : buttons) {
        EXPECT_EQ(button->text(), caption);
        // The caption plus 8 pixels must fit the button's width, so no caption is clipped at the
        // fixed window size.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
            << caption << " does not fit its button";
        // The two Page buttons have no operation behind them and must be disabled; every other
        // button must be enabled.
        bool no_operation = button == f.Button9 || button == f.Button11;
        EXPECT_EQ(button->isEnabled(), !no_operation) << caption;
    }
    EXPECT_EQ(f.Label5->text(), "Com Port:");
    for (QLabel *l : {f.Label1, f.Label2, f.Label3})
        EXPECT_EQ(l->text(), "----");
    EXPECT_EQ(f.Label9->text(), "Label9");
    // The port list is ten entries, Com1 to Com10, and it is editable, so a path that is not in
    // the list can be typed in.
    ASSERT_EQ(f.CB_ComPort->count(), 10);
    EXPECT_EQ(f.CB_ComPort->itemText(0), "Com1");
    EXPECT_EQ(f.CB_ComPort->itemText(9), "Com10");
    EXPECT_EQ(f.CB_ComPort->currentIndex(), 0);
    EXPECT_TRUE(f.CB_ComPort->isEditable());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 1000);
    EXPECT_FALSE(f.T_Avvio_Auto->isActive());
    EXPECT_EQ(f.SaveDialog1->defaultSuffix(), "bin");
    // Accepts either an explicit all-files filter or no filter at all.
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
    // Waits longer than Timer1's 1000 ms interval, so a timer tick has run too and still made no
    // link, trace line or status.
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
    // Seven parameters select automatic mode. The panel with the three statuses and the overall
    // bar replaces the button panel.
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
    // The sequence starts from this single-shot 300 ms timer and not from the constructor.
    EXPECT_TRUE(f.T_Avvio_Auto->isActive());
    EXPECT_TRUE(f.T_Avvio_Auto->isSingleShot());
    EXPECT_EQ(f.T_Avvio_Auto->interval(), 300);
    EXPECT_TRUE(rec.links.empty()); // nothing before the start timer
}

TEST(UpdateForm, RefusedCommandLineShowsTheMessageOnly)
{
    TempDir dir;
    Form_Record rec;
    // This combination of options is refused in the constructor: one error box is shown and the
    // start timer never runs.
    TFUpdate f(QString::fromStdString(dir.path()), {"COM7", "NO", "FR", "NO", "PR", "fw.sim", "bank.bin"},
               rec.Seams());
    EXPECT_TRUE(f.Refused());
    EXPECT_EQ(rec.errors, std::vector<QString>{"Error!!! No update must do into device."});
    EXPECT_FALSE(f.T_Avvio_Auto->isActive());
    // Longer than the 300 ms start delay, so a start that fired anyway would already have made a
    // link.
    Run_Events_For(500ms);
    EXPECT_TRUE(rec.links.empty());
}

TEST(UpdateForm, AutomaticSequenceShowsItsStatusesAndTrace)
{
    TempDir dir;
    Write_All(dir.file("fw.sim"), std::string(1000, '\x11'));
    Form_Record rec;
    // The port in this form, with its prefix, is passed to make_link unchanged and also shown in
    // the port selector.
    TFUpdate f(QString::fromStdString(dir.path()),
               {R"(\\.\COM7)", "FW", "FR", "NO", "NO", dir.file("fw.sim"), dir.file("bank.bin")},
               rec.Seams());
    ASSERT_TRUE(Wait_Until([&] { return !rec.trace.empty() && rec.trace.back() == "Sequence finished"; }));
    ASSERT_EQ(rec.links.size(), 1u);
    EXPECT_EQ(rec.ports[0], R"(\\.\COM7)");
    EXPECT_EQ(f.CB_ComPort->currentText(), R"(\\.\COM7)");
    // Status_Lines keeps the status lines of the trace; the project stays Not Used throughout,
    // because its options are NO.
    EXPECT_EQ(Status_Lines(rec.trace), (std::vector<std::string>{
                                           "INIT: Waiting... | FIRMWARE: Waiting... | PROJECT: Not Used",
                                           "INIT: OK | FIRMWARE: Waiting... | PROJECT: Not Used",
                                           "INIT: OK | FIRMWARE: Write in Progress... | PROJECT: Not Used",
                                           "INIT: OK | FIRMWARE: Read in Progress... | PROJECT: Not Used",
                                           "INIT: OK | FIRMWARE: OK | PROJECT: Not Used",
                                           "Sequence finished",
                                       }));
    // How long the firmware phase took follows the line that ends it; the
    // project, not asked for, has no such line.
    ASSERT_EQ(rec.trace.size(), 7u);
    // rfind with position 0 only matches at the start, so this is a prefix test for the firmware
    // timing line.
    EXPECT_TRUE(Is_Took_Line(rec.trace[5]) && rec.trace[5].rfind("FIRMWARE took ", 0) == 0) << rec.trace[5];
    EXPECT_EQ(f.L_Time_Left->text(), "0:00 left");
    EXPECT_EQ(f.LInit->text(), "OK");
    EXPECT_EQ(Text_Colour(f.LInit), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(f.LFirm->text(), "OK");
    EXPECT_EQ(f.LProj->text(), "Not Used");
    EXPECT_EQ(Text_Colour(f.LProj), QColor(0x80, 0x80, 0x80));
    // The overall bar ends at 100 even though the project phase was not used.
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
    // A stalled fake link never finishes, so the window is still in its write when it is closed.
    rec.script = [](Fake_Link &l) { l.stall = true; };
    TFUpdate f(QString::fromStdString(dir.path()),
               {"COM7", "FW", "NO", "NO", "NO", dir.file("fw.sim"), dir.file("bank.bin")}, rec.Seams());
    f.show();
    ASSERT_TRUE(Wait_Until([&] { return f.LFirm->text() == "Write in Progress..."; }));
    // Closing the window has to stop the sequence at once: exactly one stop on the link, and the
    // link left idle.
    f.close();
    EXPECT_FALSE(f.Sequence_Running());
    ASSERT_EQ(rec.links.size(), 1u);
    EXPECT_EQ(rec.links[0]->stops, 1);
    EXPECT_EQ(rec.links[0]->Peek().Link_State, LS_IDLE);
    // Runs events after the close, so that a sequence still going would get the chance to reach
    // its end line.
    Run_Events_For(500ms);
    EXPECT_NE(rec.trace.back(), "Sequence finished");
    EXPECT_FALSE(f.T_Auto->isActive());
}

} // namespace
