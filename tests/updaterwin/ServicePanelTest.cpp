// The service panel over the real link and the boot-loader simulator on a
// pseudo-terminal (named by its path in the port selector).
#include "CommBytePort.h"
#include "SerialLink.h"
#include "UiWait.h"
#include "Unit1Form.h"
#include "progressForm.h"

#include "BootSimulator.h"
#include "MemoryMap.h"
#include "TempDir.h"
#include "TraceLines.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

// Byte i is (i*7 + seed + i/256) & 0xFF, so with seed 5 byte 0 is 5 and byte 256 is 6. Without the
// i/256 term every 256-byte run would repeat, and a block landing at the wrong offset could still
// compare equal.
std::string Pattern(std::size_t n, int seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 256) & 0xFF);
    return s;
}

// The simulator's memory calls take byte vectors, while the file helpers and Pattern work in
// strings.
std::vector<uint8_t> Bytes(const std::string &s)
{
    return {s.begin(), s.end()};
}

class ServicePanel : public ::testing::Test
{
  protected:
    TempDir dir;
    // Start reads this when it builds the simulator, so a test must change the baud, faults or
    // protection before calling Start.
    bootsim::Sim_Options options;
    std::unique_ptr<bootsim::Boot_Simulator> sim;
    std::string pty;
    std::unique_ptr<TFUpdate> f;
    // Every file dialog returns this answer; an empty answer stands for the user cancelling.
    QString dialog_answer;
    int dialogs = 0;
    std::vector<QString> warnings;

    // Builds a fresh simulator on a pseudo-terminal, then a window with no parameters, which puts
    // it in service mode. The pseudo-terminal's path is then typed into the port selector, so the
    // link that Init makes opens the simulator.
    void Start()
    {
        sim = std::make_unique<bootsim::Boot_Simulator>(options);
        pty = sim->Start_Pty();
        Update_Form_Seams seams;
        seams.make_link = [](const std::string &port) {
            return Make_Serial_Link(port, Make_Comm_Port(port));
        };
        seams.run_dialog = [this](QFileDialog &d) {
            ++dialogs;
            // Every dialog the window opens has to start in the test's temporary folder, the same
            // folder the window was given.
            EXPECT_EQ(d.directory().absolutePath(), QString::fromStdString(dir.path()));
            return dialog_answer;
        };
        seams.warning_box = [this](const QString &t) { warnings.push_back(t); };
        // Trace lines are thrown away here; the window's labels are checked directly instead.
        seams.trace = [](const std::string &) {};
        f = std::make_unique<TFUpdate>(QString::fromStdString(dir.path()), std::vector<std::string>{}, seams);
        f->show();
        // setCurrentText takes a path that is not in the list only because the selector is
        // editable.
        f->CB_ComPort->setCurrentText(QString::fromStdString(pty));
    }
    void Init(const char *expected = "Initialized")
    {
        // Clears the label first so the wait below sees only the result of this click. A second
        // Init would otherwise end its wait at once on the text the first one left.
        f->Label1->setText("----");
        f->Button2->click();
        ASSERT_TRUE(Wait_Until([&] { return f->Label1->text() != "----"; }));
        ASSERT_EQ(f->Label1->text(), expected);
    }
    // Clicks a gated button with a file answer and waits for the progress window to come and go.
    void Transfer(QPushButton *button, const std::string &file, std::chrono::milliseconds bound = 120s)
    {
        dialog_answer = QString::fromStdString(file);
        button->click();
        ASSERT_TRUE(Wait_Until([&] { return f->Fprogress->isVisible(); }, 20s))
            << button->text().toStdString();
        ASSERT_TRUE(Wait_Until([&] { return !f->Fprogress->isVisible(); }, bound))
            << button->text().toStdString();
    }
    // Returns the simulator's memory as a string so it can be compared directly with Pattern
    // output and file contents.
    std::string Sim_Memory(uint8_t mem, uint32_t address, uint32_t n)
    {
        std::vector<uint8_t> m = sim->Read_Memory(mem, address, n);
        return {m.begin(), m.end()};
    }
    // Keeps only the frames with the given command, in the order the simulator logged them since
    // its last counter reset.
    std::vector<bootsim::Frame_Record> Frames_Of(uint8_t command)
    {
        std::vector<bootsim::Frame_Record> out;
        for (const auto &r : sim->Frames())
            if (r.command == command)
                out.push_back(r);
        return out;
    }
};

TEST_F(ServicePanel, ReadProgramMemoryGivesTheWholeArea)
{
    Start();
    // The pattern covers the whole program area, so a short read or a block in the wrong place
    // fails the byte comparison below.
    std::string image = Pattern(Prog_Firmware.size(), 5);
    sim->Write_Memory(0, Prog_Firmware.first, Bytes(image));
    Init();
    Transfer(f->Button5, dir.file("prog.bin"));
    std::string file = Read_All(dir.file("prog.bin"));
    // The program area is 131072 bytes, which is 1024 blocks of 128 bytes; that is the 1024 the
    // status line must show.
    EXPECT_EQ(file.size(), 131072u);
    EXPECT_TRUE(file == image);
    EXPECT_EQ(f->Label9->text(), "OK");
    // The status line is updated after the progress window closes, so its final text needs a wait
    // of its own.
    ASSERT_TRUE(Wait_Until([&] { return f->Label3->text() == "0  1024  0"; }, 5s))
        << f->Label3->text().toStdString();
}

TEST_F(ServicePanel, WritesOfAShortAndAnEmptyFile)
{
    Start();
    Init();
    std::string data = Pattern(100, 9);
    Write_All(dir.file("hundred.bin"), data);
    // Resets the counters so that Frames_Of sees only the frames of the transfer that follows.
    sim->Reset_Counters();
    Transfer(f->Button7, dir.file("hundred.bin")); // Ext_PG
    std::vector<bootsim::Frame_Record> writes = Frames_Of(Boot_Wire::CMD_WRITE);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].mem_type, Boot_Wire::MEM_EXT);
    EXPECT_EQ(writes[0].address, 0u);
    // Memory 1 is the external memory written with MEM_EXT. The 100 bytes go out as one 128-byte
    // block padded with 28 zero bytes.
    EXPECT_EQ(Sim_Memory(1, 0, 128), data + std::string(28, '\0'));

    Write_All(dir.file("empty.bin"), "");
    sim->Reset_Counters();
    // An empty file still sends one block: 128 zero bytes at the start of the Var area, while the
    // progress bar stays at 0.
    Transfer(f->Button10, dir.file("empty.bin")); // Ext_Var
    writes = Frames_Of(Boot_Wire::CMD_WRITE);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, Ext_Var.first);
    EXPECT_EQ(Sim_Memory(1, Ext_Var.first, 128), std::string(128, '\0'));
    EXPECT_EQ(f->Fprogress->ProgressBar1->value(), 0);

    // Program memory too, from the area's start.
    Write_All(dir.file("fw.bin"), data);
    // No counter reset is needed here, since this step only checks memory contents and that no
    // frame so far was malformed.
    Transfer(f->Button6, dir.file("fw.bin"));
    EXPECT_EQ(Sim_Memory(0, Prog_Firmware.first, 100), data);
    EXPECT_EQ(sim->Counters().malformed, 0u);
}

TEST_F(ServicePanel, ReadOfTheVarPageAndCancelKeepsTheBlocksRead)
{
    // At this baud a 64 KiB page takes long enough that the cancel below arrives partway through
    // it.
    options.baud = 115200; // a real line's pace, so a whole page takes seconds
    Start();
    std::string page = Pattern(Ext_PG.size(), 11);
    sim->Write_Memory(1, Ext_PG.first, Bytes(page));
    Init();
    dialog_answer = QString::fromStdString(dir.file("pg.bin"));
    f->Button3->click();
    ASSERT_TRUE(Wait_Until([&] { return f->Fprogress->isVisible(); }, 20s));
    // Waits until the link has finished at least five blocks, so the file that is kept is known to
    // hold several whole blocks.
    ASSERT_TRUE(Wait_Until([&] { return f->Link()->View().Block_Count >= 5; }, 60s));
    ASSERT_TRUE(Wait_Until([&] { return f->Label3->text().startsWith("5  "); }, 5s));
    // BitBtn1 is the progress window's Cancel button.
    f->Fprogress->BitBtn1->click();
    ASSERT_TRUE(Wait_Until([&] { return !f->Fprogress->isVisible(); }, 5s));
    Run_Events_For(300ms); // a block under way is dropped, not appended later
    std::string file = Read_All(dir.file("pg.bin"));
    // The kept file holds whole 128-byte blocks, at least the five that were seen and fewer than
    // the full 65536. It matches the start of the page byte for byte.
    EXPECT_GE(file.size(), 5u * 128);
    EXPECT_LT(file.size(), 65536u);
    EXPECT_EQ(file.size() % 128, 0u);
    EXPECT_TRUE(file == page.substr(0, file.size()));
    EXPECT_EQ(f->Link()->View().Link_State, LS_IDLE);

    // The Var page in full.
    sim->Set_Faults({});
    // The bound is longer than the default because the slowed line now carries the whole
    // 65536-byte Var page.
    Transfer(f->Button8, dir.file("var.bin"), 180s);
    EXPECT_EQ(Read_All(dir.file("var.bin")).size(), 65536u);
}

// The device is unplugged during a write: the progress window stays and says
// so, as does the status line, instead of closing as after a finished write.
TEST_F(ServicePanel, LostLineDuringAWriteIsShownAsAFailure)
{
    // Frame 1 is the gate's protection read, 2 and 3 the first blocks.
    options.faults.push_back({bootsim::Fault_Kind::Hang_Up, 4, 4});
    // The 1000-byte file is 8 blocks of 128 bytes. Frame 4, the third block, hangs up after two
    // blocks were confirmed. The failure is therefore reported at the third block's address, 0x100
    // bytes past the start of the area.
    Start();
    Init();
    std::string file = dir.file("fw.bin");
    Write_All(file, Pattern(1000, 3));
    dialog_answer = QString::fromStdString(file);
    f->Button6->click();
    // Failed() turns true while the window is still shown, unlike a finished transfer, where the
    // window closes.
    ASSERT_TRUE(Wait_Until([&] { return f->Fprogress->Failed(); }, 60s));
    EXPECT_TRUE(f->Fprogress->isVisible());
    EXPECT_EQ(
        f->Fprogress->L_Result->text().toStdString(),
        "Failed at address 0x004100 after 2 of 8 blocks were confirmed: the serial line was lost (device "
        "unplugged?)");
    EXPECT_EQ(f->Fprogress->BitBtn1->text(), "Close");
    ASSERT_TRUE(Wait_Until([&] { return f->Label3->text().contains("Failed"); }, 5s));
    EXPECT_EQ(f->Label3->text(), "0  2  1  Failed: the serial line was lost (device unplugged?)");
    // After a failure, the button's caption is Close and clicking it hides the window.
    f->Fprogress->BitBtn1->click();
    EXPECT_FALSE(f->Fprogress->isVisible());
}

TEST_F(ServicePanel, EraseClearsTheExternalMemoryWithoutAProgressWindow)
{
    Start();
    // Writes a few bytes at 0x100 so the erase has something to clear; erased external memory
    // reads as 0xFF.
    sim->Write_Memory(1, 0x100, Bytes("data"));
    Init();
    f->Button1->click();
    // Waits first for the simulator to count the erase and then for the link to go idle, so the
    // checks below see the state after the erase.
    ASSERT_TRUE(Wait_Until([&] { return sim->Counters().erases == 1; }, 20s));
    ASSERT_TRUE(Wait_Until([&] { return f->Link()->View().Link_State == LS_IDLE; }, 20s));
    EXPECT_EQ(Sim_Memory(1, 0x100, 4), std::string(4, '\xFF'));
    EXPECT_FALSE(f->Fprogress->isVisible());
    EXPECT_EQ(dialogs, 0);
    ASSERT_TRUE(Wait_Until([&] { return f->Label3->text() == "0  0  0"; }, 5s))
        << f->Label3->text().toStdString();
}

TEST_F(ServicePanel, GateRefusesAnotherDevice)
{
    // A protection value the window does not accept, so every gated operation has to stop at the
    // gate.
    options.protection = 0x0BADF00D;
    Start();
    Init();
    dialog_answer = QString::fromStdString(dir.file("x.bin"));
    f->Button5->click();
    ASSERT_TRUE(Wait_Until([&] { return !warnings.empty(); }, 10s));
    EXPECT_EQ(warnings, std::vector<QString>{"Protection"});
    EXPECT_EQ(f->Label9->text(), "NO");
    EXPECT_FALSE(f->Protection_OK);
    EXPECT_EQ(dialogs, 0);
    // Only one frame was sent: the gate read the protection and refused before any dialog opened
    // or any transfer began.
    EXPECT_EQ(sim->Counters().frames, 1u); // the protection read only

    // "Read Protection" alone shows its verdict without a box; 0 passes.
    sim->Set_Protection(0);
    // Button12 only reads the protection, so a passing verdict adds no warning; the count stays at
    // the one from before.
    f->Button12->click();
    ASSERT_TRUE(Wait_Until([&] { return f->Label9->text() == "OK"; }, 10s));
    EXPECT_TRUE(f->Protection_OK);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(ServicePanel, CancelledDialogStartsNothing)
{
    Start();
    Init();
    dialog_answer.clear();
    // Covers all six transfer buttons. Each one passes the gate with a protection read and then
    // opens exactly one dialog, which this test answers with a cancel.
    for (QPushButton *b : {f->Button5, f->Button3, f->Button8, f->Button6, f->Button7, f->Button10}) {
        int before = dialogs;
        b->click();
        ASSERT_TRUE(Wait_Until([&] { return dialogs == before + 1; }, 10s)) << b->text().toStdString();
    }
    // Gives any work wrongly started after a cancel time to appear before the checks.
    Run_Events_For(300ms);
    EXPECT_FALSE(f->Fprogress->isVisible());
    EXPECT_TRUE(warnings.empty());
    bootsim::Sim_Counters c = sim->Counters();
    // Each gate's protection read is a read frame. Any write, or any other frame, would make the
    // totals differ.
    EXPECT_EQ(c.frames, c.reads); // protection reads only
    EXPECT_EQ(f->Link()->View().Link_State, LS_IDLE);
}

TEST_F(ServicePanel, InitTwiceLeavesThePortWithTheFirstLink)
{
    Start();
    Init();
    // The second Init fails because the first link still holds the port. The window nevertheless
    // keeps the new link, which has no port.
    Init("Error in init");
    // The buttons talk to the newest link, which has no port.
    dialog_answer = QString::fromStdString(dir.file("x.bin"));
    // With the new link, both a read and a write stop at the gate with a Protection warning and
    // open no dialog.
    for (QPushButton *b : {f->Button5, f->Button7}) {
        std::size_t before = warnings.size();
        b->click();
        ASSERT_TRUE(Wait_Until([&] { return warnings.size() == before + 1; }, 10s));
        EXPECT_EQ(warnings.back(), "Protection");
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(f->Label9->text(), "NO");
    // No frame at all reached the simulator: Init itself sent none, and the refused gates never
    // got through the port.
    EXPECT_EQ(sim->Counters().frames, 0u);
}

TEST(UpdateWindowOverTheLink, AllFourOptionsEndWithOkInTheWindow)
{
    TempDir dir;
    bootsim::Boot_Simulator sim;
    std::string pty = sim.Start_Pty();
    // The length argument is needed because the bank contains a zero byte, and the string would
    // otherwise end there.
    std::string fw = Pattern(3000, 2), bank("\x05\x01\x03\x01\x00", 5);
    Write_All(dir.file("fw.sim"), fw);
    Write_All(dir.file("bank.bin"), bank);
    Update_Form_Seams seams;
    seams.make_link = [](const std::string &port) { return Make_Serial_Link(port, Make_Comm_Port(port)); };
    std::vector<std::string> trace;
    // Drops the timing lines, so the summary line sits just before "Sequence finished" in this
    // list.
    seams.trace = [&](const std::string &l) {
        if (!Is_Took_Line(l))
            trace.push_back(l);
    };
    // Seven parameters start automatic mode: the port, four options, the firmware file and the
    // bank file.
    TFUpdate f(QString::fromStdString(dir.path()),
               {pty, "FW", "FR", "PW", "PR", dir.file("fw.sim"), dir.file("bank.bin")}, seams);
    f.show();
    ASSERT_TRUE(Wait_Until([&] { return !trace.empty() && trace.back() == "Sequence finished"; }, 120s));
    for (QLabel *l : {f.LInit, f.LFirm, f.LProj}) {
        EXPECT_EQ(l->text(), "OK");
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0x00, 0xFF, 0x00));
    }
    EXPECT_EQ(f.GPB->value(), 100);
    // This is the last status line; the only line after it is "Sequence finished".
    EXPECT_EQ(trace[trace.size() - 2], "INIT: OK | FIRMWARE: OK | PROJECT: OK");
    // The simulator memory has to hold exactly the bytes of both files, at the start of the
    // firmware area and of the project area.
    EXPECT_TRUE(Bytes(fw) == sim.Read_Memory(0, Prog_Firmware.first, 3000));
    EXPECT_TRUE(Bytes(bank) == sim.Read_Memory(0, Prog_Project.first, 5));
}

} // namespace
