// The demo as a guided walk-through for a machine without a display: drives
// the configurator's windows on Qt's offscreen platform the way a technician
// would, lets the real updater write the simulated device, prints the
// updater's trace as it comes, and saves a picture of each window it passes.
//
//   walkthrough --program-dir DIR --port COMn --shots DIR
//
// Exit status 0 when the update ended with every part at "OK".
#include "UAboutForm.h"
#include "UBootSerForm.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UNew_ProjectForm.h"
#include "UParGenForm.h"
#include "USoftOptionsForm.h"
#include "UStartProgram.h"
#include "UVelunorFirmWareForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace
{

constexpr const char *All_Ok = "INIT: OK | FIRMWARE: OK | PROJECT: OK";
constexpr int Update_Limit_Ms = 300000;

struct Options {
    std::string program_dir, port = "COM1", shots;
};

std::string Shot(const Options &o, QWidget *w, const std::string &name)
{
    std::string path = o.shots + "/" + name + ".png";
    if (!w->grab().save(QString::fromStdString(path)))
        std::cerr << "walkthrough: could not save " << path << "\n";
    else
        std::cout << "  picture: " << path << std::endl;
    return path;
}

// Runs action on the next modal dialog once it is shown, from inside the
// dialog's own event loop (the window's handler that opened it is still
// running); the action must close it.
void On_Next_Modal(std::function<void(QDialog *)> action)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(d);
    });
    poll->start();
}

void Step(const std::string &text)
{
    std::cout << "\n== " << text << std::endl;
}

// Starts the updater as the dialog asked, forwards its trace line by line,
// and closes its window (as the technician does) once the sequence is over,
// after it has saved its picture. Returns the last status line.
std::string Run_Updater(const Options &o, const std::string &program, const std::string &parameter)
{
    QProcess updater;
    updater.setProgram(QString::fromStdString(program));
    QStringList args;
    for (const std::string &a : Split_Command_Line(parameter))
        args << QString::fromStdString(a);
    updater.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SER_40915_UPDATE_SNAPSHOT", QString::fromStdString(o.shots + "/06-updater-window.png"));
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    std::string last_status, pending;
    QEventLoop loop;
    QObject::connect(&updater, &QProcess::readyReadStandardOutput, [&] {
        pending += updater.readAllStandardOutput().toStdString();
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::string line = pending.substr(0, end);
            std::cout << "  updater: " << line << std::endl;
            if (line == "Sequence finished")
                updater.terminate();
            else if (line.rfind("INIT: ", 0) == 0)
                last_status = line;
        }
    });
    QObject::connect(&updater, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&updater, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            std::cerr << "walkthrough: the updater could not be started: " << program << "\n";
            loop.quit();
        }
    });
    QTimer::singleShot(Update_Limit_Ms, &loop, [&] {
        std::cerr << "walkthrough: the updater did not finish within " << Update_Limit_Ms / 1000 << " s\n";
        updater.kill();
    });
    updater.start();
    loop.exec();
    if (updater.state() != QProcess::NotRunning) {
        updater.kill();
        updater.waitForFinished(5000);
    }
    return last_status;
}

bool Parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--program-dir")
            o.program_dir = argv[i + 1];
        else if (key == "--port")
            o.port = argv[i + 1];
        else if (key == "--shots")
            o.shots = argv[i + 1];
        else
            return false;
    }
    return argc % 2 == 1 && !o.program_dir.empty() && !o.shots.empty();
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        std::cerr << "usage: walkthrough --program-dir DIR --port COMn --shots DIR\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A message box would wait for a click no one makes: print it and go on.
    int messages = 0;
    Scoped_Message_Shower shower([&](QWidget *, const QString &text) {
        ++messages;
        std::cout << "  message: " << text.toStdString() << std::endl;
    });
    std::string last_status;
    Scoped_Program_Starter starter([&](const std::string &program, const std::string &parameter, int) {
        last_status = Run_Updater(o, program, parameter);
    });

    TFVelunorFirmWare w(o.program_dir);
    w.show();
    Step("The configurator's main window");
    Shot(o, &w, "01-main-window");

    Step("Step 1: New Configuration \"Demo Line\"");
    On_Next_Modal([](QDialog *d) {
        auto *f = static_cast<TFNew_Project *>(d);
        f->E_New_Proj->setText("Demo Line");
        f->Btn_OK->click();
    });
    w.Btn_New->click();

    Step("Step 2: Set Communication (device without Ethernet, serial 9600 EVEN, M-Bus 2400 EVEN)");
    On_Next_Modal([&](QDialog *d) {
        auto *f = static_cast<TFParGen *>(d);
        f->CB_Select_Device->setCurrentText("Device without Ethernet");
        f->CB_Baud_Serial->setCurrentText("9600");
        Shot(o, f, "02-set-communication");
        f->Btn_OK->click();
    });
    w.Btn_Prm_Gen->click();

    Step("Step 3: Update Device over " + o.port);
    On_Next_Modal([&](QDialog *d) {
        auto *f = static_cast<TFBootSer *>(d);
        f->CB_Com->setCurrentText(QString::fromStdString(o.port));
        Shot(o, f, "03-serial-update-page-1");
        f->Btn_Next->click();
        Shot(o, f, "04-serial-update-page-2");
        f->Btn_Update->click(); // returns when the updater has ended
        Shot(o, f, "05-serial-update-after");
        f->close();
    });
    w.Btn_CreateBin->click();
    std::cout << "  picture: " << o.shots << "/06-updater-window.png" << std::endl;

    Step("Software Options: the language page");
    On_Next_Modal([&](QDialog *d) {
        auto *f = static_cast<TFSoftOptions *>(d);
        Shot(o, f, "07-options-language");
        f->PC_Options->setCurrentIndex(1);
        Shot(o, f, "08-options-connection");
        f->Btn_Cancel->click();
    });
    w.Btn_Opz->click();

    Step("About");
    On_Next_Modal([&](QDialog *d) {
        Shot(o, d, "09-about");
        static_cast<TFAbout *>(d)->LbButton1->click();
    });
    w.Btn_Info->click();
    w.close();

    const bool ok = last_status == All_Ok && messages == 0;
    Step(ok ? "The device was updated: " + last_status
            : "The update did not end at OK: " + (last_status.empty() ? "no status" : last_status));
    return ok ? 0 : 1;
}
