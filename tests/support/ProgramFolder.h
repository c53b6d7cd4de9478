#pragma once
// A program folder of the test's own, holding copies of the built programs,
// so that the programs' own folder is that folder and dosdevices there apply.
#include <string>

// Copies the built updater into folder. Returns the copy's path.
std::string Install_Updater(const std::string &folder);

// Points folder/dosdevices/com<n> at device.
void Link_Com_Port(const std::string &folder, int n, const std::string &device);
