// From the configurator's windows to a device updated over the serial line:
// a new configuration, Set Communication, Update Device, the serial dialog,
// and the real updater talking to the boot-loader simulator.
#include "MainWinFixture.h"

#include "BootSimulator.h"
#include "MemoryMap.h"
#include "ProgramFolder.h"
#include "TraceLines.h"
#include "UBootSerForm.h"
#include "ULanguage.h"
#include "UNew_ProjectForm.h"
#include "UParGenForm.h"
#include "UVelunorFirmWareForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing or unreadable file gives an empty vector, because the stream's first getline already
// fails; a last line without a newline is still returned.
std::vector<std::string> Lines_Of(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads n bytes from the start of the area in the simulator's memory and returns them as a string,
// so they compare byte for byte with the firmware string or the contents of bank.bin.
std::string Memory(const bootsim::Boot_Simulator &sim, const Mem_Area &area, std::size_t n)
{
    std::vector<uint8_t> m = sim.Read_Memory(area.mem_type, area.first, static_cast<uint32_t>(n));
    return std::string(m.begin(), m.end());
}

// The updater's place in the program folder: a script that notes its process
// id and becomes the real updater (a copy in updater/, with its own COM7 link),
// its trace written to trace.txt.
void Install_Updater_With_Trace(const std::string &program_dir, const std::string &port)
{
    const std::string real_dir = program_dir + "/updater";
    fs::create_directories(real_dir);
    Install_Updater(real_dir);
    Link_Com_Port(real_dir, 7, port);
    // The script takes the updater's file name in the program folder, while the real program is
    // moved one level down into updater/.
    const std::string wrapper = program_dir + "/Ser_40915_Update";
    // The script writes its own pid and then uses exec, which keeps that pid, so the number in
    // updater.pid is the updater's process; Updater_Closer signals that process.
    Write_All(wrapper,
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "echo $$ > \"$d/updater.pid\"\n"
              "exec \"$d/updater/Ser_40915_Update\" \"$@\" > \"$d/trace.txt\" 2> \"$d/errors.txt\"\n");
    // Without the execute bits the script could not be run as a program.
    chmod(wrapper.c_str(), 0755);
}

// Closes the updater's window (SIGTERM, as the desktop does) once its
// sequence has finished, as the technician does after reading the result;
// kills it after a bound so the test cannot hang.
class Updater_Closer
{
  public:
    // The 50 ms timer only fires while a Qt event loop runs, so the closer must exist before the
    // click that blocks in the update dialog.
    explicit Updater_Closer(std::string program_dir) : dir_(std::move(program_dir))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    // Any pid that was read gets SIGKILL here, whether or not Look has already signalled it.
    ~Updater_Closer()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
    }
    bool finished() const { return finished_; }

  private:
    // Look runs on each tick and does nothing until the script has written updater.pid.
    void Look()
    {
        // The pid is read only once, and the 120 s bound counts from that moment, not from
        // construction.
        if (pid_ <= 0 && fs::exists(dir_ + "/updater.pid")) {
            std::istringstream(Read_All(dir_ + "/updater.pid")) >> pid_;
            started_ = std::chrono::steady_clock::now();
        }
        if (pid_ <= 0)
            return;
        // The whole trace is read again on every tick; only an exact last line "Sequence finished"
        // counts as the end.
        std::vector<std::string> lines = Lines_Of(dir_ + "/trace.txt");
        if (!lines.empty() && lines.back() == "Sequence finished") {
            finished_ = true;
            kill(pid_, SIGTERM);
            timer_.stop();
        } else if (std::chrono::steady_clock::now() - started_ > 120s) {
            kill(pid_, SIGKILL);
            timer_.stop();
        }
    }
    std::string dir_;
    QTimer timer_;
    // A value of 0 means no pid has been read yet.
    pid_t pid_ = 0;
    std::chrono::steady_clock::time_point started_;
    bool finished_ = false;
};

TEST_F(MainWin_Test, A_Configuration_Made_In_The_Windows_Reaches_The_Device)
{
    Scoped_Program_Starter real_starter(nullptr);
    bootsim::Boot_Simulator sim;
    // The main window's COM7 link and the updater copy's own COM7 link both point at the same
    // simulator pty.
    const std::string pty = sim.Start_Pty();
    Link_Com_Port(dir.path(), 7, pty);
    Install_Updater_With_Trace(dir.path(), pty);

    auto w = Start_Window();
    // Each byte is (i * 7 + i / 256) cut to a char, for example i = 300 gives 2101, which is byte
    // 53; the i / 256 term keeps the bytes from repeating every 256, so a block written to the
    // wrong place would show.
    std::string firmware(3000, '\0');
    for (std::size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<char>(i * 7 + i / 256);
    Write_All(dir.file("MASTER/sim40915.sim"), firmware);

    {
        On_Modal create([](QDialog *d) {
            auto *f = static_cast<TFNew_Project *>(d);
            QTest::keyClicks(f->E_New_Proj, "Line 1");
            QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_New, Qt::LeftButton);
        ASSERT_EQ(create.dialog_class(), "TFNew_Project");
    }
    {
        On_Modal set([](QDialog *d) {
            auto *f = static_cast<TFParGen *>(d);
            f->CB_Select_Device->setCurrentText("Device without Ethernet");
            f->CB_Baud_Serial->setCurrentText("9600");
            QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Prm_Gen, Qt::LeftButton);
        ASSERT_EQ(set.dialog_class(), "TFParGen");
    }

    // The closer is made before Update Device is clicked, so its timer is already running while
    // Btn_Update blocks.
    Updater_Closer closer(dir.path());
    bool stayed_on_page_2 = false;
    // The 180 s bound is longer than the closer's 120 s, so the updater is killed before the
    // dialog wait gives up.
    On_Modal update(
        [&](QDialog *d) {
            auto *f = static_cast<TFBootSer *>(d);
            f->CB_Com->setCurrentText("COM7");
            QTest::mouseClick(f->Btn_Next, Qt::LeftButton);
            QTest::mouseClick(f->Btn_Update, Qt::LeftButton); // returns when the updater has ended
            // Page and visibility are read before close() hides the dialog.
            stayed_on_page_2 = f->Page() == 2 && f->Btn_Update->isVisible();
            f->close();
        },
        180s);
    QTest::mouseClick(w->Btn_CreateBin, Qt::LeftButton);
    ASSERT_EQ(update.dialog_class(), "TFBootSer");

    EXPECT_TRUE(closer.finished()) << Read_All(dir.file("errors.txt"));
    EXPECT_TRUE(stayed_on_page_2);
    // The overall result is expected second from last among the status lines.
    std::vector<std::string> trace = Status_Lines(Lines_Of(dir.file("trace.txt")));
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[trace.size() - 2], "INIT: OK | FIRMWARE: OK | PROJECT: OK");

    const std::string bank = Read_All(dir.file("PROJECTS/Line 1/bin/bank.bin"));
    // The five-byte bank.bin is made from the configuration and must also be found in the project
    // area.
    EXPECT_EQ(bank.size(), 5u);
    EXPECT_EQ(Memory(sim, Prog_Firmware, firmware.size()), firmware);
    EXPECT_EQ(Memory(sim, Prog_Project, bank.size()), bank);
    // No file with the .b79 extension may be left anywhere in the program folder after the run.
    for (const auto &e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".b79") << e.path();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

} // namespace
