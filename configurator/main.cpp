// The configurator: creates its windows once, main window first, and runs
// the event loop until the main window closes (which saves the settings).
#include "GuardedApplication.h"
#include "ULanguage.h"
#include "UVelunorFirmWareForm.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A write past the file-size limit then fails with EFBIG and is reported
    // like any other write error, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Guarded_Application app(argc, argv, QStringLiteral("Velunor_MBus_Slave_Serial"));
    try {
        // The main window creates the dialogs after its own initialisation.
        TFVelunorFirmWare FVelunorFirmWare(Executable_Dir());
        FVelunorFirmWare.show();
        return app.exec();
    } catch (...) {
        app.Show_Failure(std::current_exception(), QStringLiteral("The configurator cannot go on."));
        return 1;
    }
}
