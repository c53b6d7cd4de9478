// The configurator: creates its windows once, main window first, and runs
// the event loop until the main window closes (which saves the settings).
#include "ULanguage.h"
#include "UVelunorFirmWareForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The main window creates the dialogs after its own initialisation.
    TFVelunorFirmWare FVelunorFirmWare(Executable_Dir());
    FVelunorFirmWare.show();
    return app.exec();
}
