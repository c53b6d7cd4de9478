#pragma once
// The window-free part of the main window: the device type of the open
// configuration, the update route it selects, the image files written before
// every update and the texts of the two labels of the open configuration.
#include <optional>
#include <string>

// Device type of the configuration whose parameter file is pargen_file: 1
// (with Ethernet) when the file does not exist; otherwise its Device_Type
// element by the integer rule, 0 when the element is absent or not an integer.
// Throws File_Error (path and parser's message) when the file exists but
// cannot be read or parsed.
int Read_type_Hardware(const std::string &pargen_file);

// Which update dialog follows the images: Ethernet for device type 1, serial
// for every other value.
enum class Update_Route { Ethernet, Serial };
Update_Route Route_Of_Device_Type(int device_type);

// Builds bank.bin and bank_K.bin from App.ParGen_File and writes both into
// App.Active_Conf_Dir + "/bin", whatever route follows. Throws File_Error with
// the path and the reason; nothing is written when the parameter file cannot
// be parsed.
void Write_Configuration_Images();

// Texts of L_Name_Conf and L_Name_Conf_L2 for the current state: text 11 and
// Active_Conf_Name while a configuration is open, else texts 9 and 10.
struct Conf_Label_Texts {
    std::string Name_Conf;
    std::string Name_Conf_L2;
};
Conf_Label_Texts Current_Conf_Label_Texts();

// Why nothing can be written into the program folder (the system's reason,
// such as "Read-only file system"), or nothing when a file can be created
// there. An installed program folder usually belongs to the administrator.
std::optional<std::string> Program_Folder_Problem(const std::string &program_dir);
