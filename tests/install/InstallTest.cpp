// cmake --install: one program folder, launchers, a valid desktop entry.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Runs a command line of our own (paths from the build and a temporary
// folder, quoted); its exit status.
int Run_Shell(const std::string &command)
{
    // std::system returns a wait status; this gives -1 when the shell did not exit normally, for
    // instance when killed by a signal, and otherwise its exit code.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string &path)
{
    // Single quotes keep a blank, as in "opt with blank", inside one shell word.
    return "'" + path + "'";
}

TEST(Install, Puts_The_Programs_Side_By_Side_With_Launchers_And_A_Desktop_Entry)
{
    TempDir dir;
    struct Case {
        const char *name;
        std::string prefix;  // as given to the install
        std::string destdir; // staging folder, empty for none
    };
    // The first case installs straight into a prefix that holds a blank. The second stages under
    // DESTDIR with prefix /usr, so the files land in stage/usr.
    const Case cases[] = {
        {"prefix", dir.file("opt with blank"), ""},
        {"staged", "/usr", dir.file("stage")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // DESTDIR is set in the environment of the install command only when a staging folder is
        // given.
        std::string env = c.destdir.empty() ? "" : "DESTDIR=" + Quoted(c.destdir) + " ";
        ASSERT_EQ(Run_Shell(env + Quoted(CMAKE_COMMAND_PATH) + " --install " + Quoted(BUILD_DIR) +
                            " --prefix " + Quoted(c.prefix) + " > " + Quoted(dir.file("install.log")) +
                            " 2>&1"),
                  0)
            << Read_All(dir.file("install.log"));
        // Files land at DESTDIR followed by the prefix; with no staging folder, destdir is empty
        // and root is the prefix itself, while for example stage plus /usr gives .../stage/usr.
        const std::string root = c.destdir + c.prefix;
        const std::string folder = root + "/lib/gw40915";
        for (const char *program : {"Velunor_MBus_Slave_Serial", "Ser_40915_Update", "Netprog"}) {
            // Each of the three programs must be installed executable in the one program folder.
            EXPECT_EQ(access((folder + "/" + program).c_str(), X_OK), 0) << program;
        }
        EXPECT_TRUE(fs::is_regular_file(folder + "/LANGUAGE/English.lng"));
        EXPECT_TRUE(fs::is_regular_file(folder + "/LANGUAGE/DefaultFlag.bmp"));
        EXPECT_TRUE(
            fs::is_regular_file(root + "/share/icons/hicolor/scalable/apps/gw40915-configurator.svg"));
        // The launcher is a link: the program still finds its folder through it.
        EXPECT_EQ(fs::canonical(root + "/bin/gw40915-configurator"),
                  fs::canonical(folder + "/Velunor_MBus_Slave_Serial"));
        EXPECT_EQ(fs::canonical(root + "/bin/Ser_40915_Update"), fs::canonical(folder + "/Ser_40915_Update"));

        const std::string desktop = root + "/share/applications/gw40915-configurator.desktop";
        const std::string entry = Read_All(desktop);
        // Exec holds the final path under the prefix, never the staging folder, in double quotes
        // so the blank in the first prefix does not split it.
        EXPECT_NE(entry.find("\nExec=\"" + c.prefix + "/lib/gw40915/Velunor_MBus_Slave_Serial\"\n"),
                  std::string::npos)
            << entry;
        EXPECT_NE(entry.find("\nIcon=gw40915-configurator\n"), std::string::npos) << entry;
        // A missing validator counts as a failure, not a skip.
        if (Run_Shell("command -v desktop-file-validate > /dev/null") == 0) {
            EXPECT_EQ(Run_Shell("desktop-file-validate " + Quoted(desktop) + " > " +
                                Quoted(dir.file("validate.log")) + " 2>&1"),
                      0)
                << Read_All(dir.file("validate.log"));
        } else {
            ADD_FAILURE() << "desktop-file-validate is missing (package desktop-file-utils)";
        }
    }
}

} // namespace
