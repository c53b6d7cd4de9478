// Velunor.xml: the settings reader on arbitrary files.
#include "FuzzFile.h"
#include "ULanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reset_App_State();
    App.Program_Dir = Fuzz_Folder();
    App.Projects_Dir = Fuzz_Folder() + "/PROJECTS";
    Fuzz_File(data, size, "Velunor.xml");
    Read_Setting();
    Restore_Configuration();
    // Whatever the file names, an open configuration lies directly in PROJECTS.
    if (!App.Active_Conf_Dir.empty() && App.Active_Conf_Dir != App.Projects_Dir + "/" + App.Active_Conf_Name)
        __builtin_trap();
    return 0;
}
