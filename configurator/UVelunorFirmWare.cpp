/*
 * Turns the open configuration's parameter file and the shared App state into plain values for the
 * main window: the device type, the update route, the written bank images, the label texts and a
 * write probe of the program folder.
 */
#include "UVelunorFirmWare.h"

#include "IntRule.h"
#include "ULanguage.h"
#include "UParGen.h"
#include "USaveBincc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int Read_type_Hardware(const std::string &pargen_file)
{
    Par_Gen_Item item = Read_Par_Gen_Item(pargen_file, "Device_Type");
    switch (item.found) {
    case Par_Gen_Item::Found::No_File:
        // Without parameters the device is taken to be the Ethernet variant.
        return 1;
    case Par_Gen_Item::Found::Absent:
        return 0;
    case Par_Gen_Item::Found::Text:
        break;
    }
    // Falls back to 0 when the text fails the integer rule.
    return Str_To_Int_Def(item.text, 0);
}

Update_Route Route_Of_Device_Type(int device_type)
{
    return device_type == 1 ? Update_Route::Ethernet : Update_Route::Serial;
}

void Write_Configuration_Images()
{
    Bank_Images images = Build_Bank_Images(App.ParGen_File);
    Write_Bank_Files(images, App.Active_Conf_Dir);
}

Conf_Label_Texts Current_Conf_Label_Texts()
{
    if (App.Active_Conf_Dir.empty())
        return {Lang_Text(9), Lang_Text(10)};
    return {Lang_Text(11), App.Active_Conf_Name};
}

std::optional<std::string> Program_Folder_Problem(const std::string &program_dir)
{
    // mkstemp replaces the six X's with a unique suffix and creates the file there, so no existing
    // file is overwritten; the probe is removed at once.
    std::string probe = program_dir + "/.write-check-XXXXXX";
    int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return std::string(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}
