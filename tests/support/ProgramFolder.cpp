/*
 * Copies the built updater into a test folder and points com<n> links under that folder's
 * dosdevices at chosen devices.
 */
#include "ProgramFolder.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string Install_Updater(const std::string &folder)
{
    std::string target = folder + "/Ser_40915_Update";
    fs::copy_file(std::string(BIN_DIR) + "/Ser_40915_Update", target, fs::copy_options::overwrite_existing);
    // Owner permissions are added so the copy runs whatever mode it was copied with.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    return target;
}

void Link_Com_Port(const std::string &folder, int n, const std::string &device)
{
    fs::create_directories(folder + "/dosdevices");
    std::string link = folder + "/dosdevices/com" + std::to_string(n);
    std::error_code ec;
    // create_symlink fails on an existing link, so any old one is removed first; a missing one is
    // ignored.
    fs::remove(link, ec);
    fs::create_symlink(device, link);
}
