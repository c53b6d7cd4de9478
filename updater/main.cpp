// Ser_40915_Update: the serial updater.
#include "CommBytePort.h"
#include "GuardedApplication.h"
#include "SerialLink.h"
#include "StatusTrace.h"
#include "Unit1Form.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

int Signal_Pipe[2] = {-1, -1};

void On_Signal(int)
{
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(Signal_Pipe[1], &c, 1);
}

// SIGTERM and SIGINT close the windows as the user would, so a running
// transfer is stopped and the program ends through its normal path.
void Close_Windows_On_Signals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Signal_Pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(Signal_Pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(Signal_Pipe[0], &c, 1);
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = On_Signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // Taken before Qt removes the options it knows from argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    // The trace on standard output is read by scripts; one that stops reading
    // must not end the program in the middle of writing the device. The lost
    // lines then simply fail to be written.
    std::signal(SIGPIPE, SIG_IGN);
    // A read-back file past the file-size limit fails with EFBIG like any
    // other write error, instead of ending the program mid-update.
    std::signal(SIGXFSZ, SIG_IGN);
    Guarded_Application app(argc, argv, QStringLiteral("RT40915 Serial Update"));
    Close_Windows_On_Signals(app);

    Update_Form_Seams seams;
    // The serial port component under the link.
    seams.make_link = [](const std::string &port_name) {
        return Make_Serial_Link(port_name, Make_Comm_Port(port_name));
    };
    // A refused command line is also said on standard error, for scripts.
    seams.error_box = [](const QString &text) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
        QMessageBox::critical(nullptr, "RT40915 Serial Update", text);
    };
    // SER_40915_UPDATE_SNAPSHOT names a PNG file that receives a picture of
    // the window once the sequence has finished (for documentation and demos).
    TFUpdate *window = nullptr;
    const QString snapshot = qEnvironmentVariable("SER_40915_UPDATE_SNAPSHOT");
    if (!snapshot.isEmpty())
        seams.trace = [&window, snapshot](const std::string &line) {
            Write_Trace_Line(stdout, line);
            if (window && line == Sequence_Finished_Line && !window->grab().save(snapshot))
                std::fprintf(stderr, "The picture of the window could not be saved as %s.\n",
                             snapshot.toLocal8Bit().constData());
        };
    TFUpdate FUpdate(QCoreApplication::applicationDirPath(), args, seams);
    window = &FUpdate;
    if (FUpdate.Refused())
        return FUpdate.Params().Exit_When_Done ? Exit_Refused : 0;
    FUpdate.show();
    return app.exec();
}
