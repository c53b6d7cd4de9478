// Step 3: both images are written, then the device type picks the route.
#include "MainWinFixture.h"

#include "UBootForm.h"
#include "UBootSerForm.h"
#include "ULanguage.h"
#include "UOpenConf.h"
#include "UVelunorFirmWareForm.h"

#include <QPushButton>

#include <filesystem>
#include <optional>

namespace
{

namespace fs = std::filesystem;

// An empty argument leaves the device type element out; the serial settings and the version
// comment after the root are the same in every case.
std::string Par_Gen_Xml(const std::string &device_type_element)
{
    return "<Par_Gen>" + device_type_element +
           "<Serial_Baudrate>5</Serial_Baudrate><Serial_Parity>1</Serial_Parity>"
           "<MBusSlave_Baudrate>3</MBusSlave_Baudrate><MBusSlave_Parity>1</MBusSlave_Parity></Par_Gen>"
           "<!--SW_VERSION = 1.101-->";
}

} // namespace

TEST_F(MainWin_Test, Update_Device_Writes_Both_Images_Then_Opens_The_Route_Of_The_Device_Type)
{
    auto w = Start_Window();
    struct Case {
        const char *name;
        std::optional<std::string> par_gen; // nothing: no ParGen.xml
        const char *dialog;
    };
    // Only "1", "$1" and a missing file lead to TFBoot; "one", "1 " with a trailing blank, an
    // absent element, 0 and 2 lead to the serial dialog TFBootSer.
    const Case cases[] = {
        {"type 1", Par_Gen_Xml("<Device_Type>1</Device_Type>"), "TFBoot"},
        {"type 0", Par_Gen_Xml("<Device_Type>0</Device_Type>"), "TFBootSer"},
        {"type 2", Par_Gen_Xml("<Device_Type>2</Device_Type>"), "TFBootSer"},
        {"not a number", Par_Gen_Xml("<Device_Type>one</Device_Type>"), "TFBootSer"},
        {"trailing blank", Par_Gen_Xml("<Device_Type>1 </Device_Type>"), "TFBootSer"},
        {"hexadecimal", Par_Gen_Xml("<Device_Type>$1</Device_Type>"), "TFBoot"},
        {"absent", Par_Gen_Xml(""), "TFBootSer"},
        {"no file", std::nullopt, "TFBoot"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own configuration folder, named after the case.
        Make_Conf_Folder(c.name);
        if (c.par_gen)
            Write_All(Projects() + "/" + c.name + "/ParGen.xml", *c.par_gen);
        Open_Configuration(c.name);
        const std::string bin = Projects() + "/" + c.name + "/bin/";

        std::uintmax_t bank_size = 0, bank_k_size = 0;
        int form_type = -1;
        // The sizes are read when the dialog opens, which shows both images are on disk before the
        // route is taken.
        On_Modal route([&](QDialog *d) {
            // The images are on disk before the update dialog opens.
            std::error_code ec;
            // With error_code, a missing file gives (uintmax_t)-1 instead of throwing, so it fails
            // the size checks at 581 and 582.
            bank_size = fs::file_size(bin + "bank.bin", ec);
            bank_k_size = fs::file_size(bin + "bank_K.bin", ec);
            if (auto *boot = qobject_cast<TFBoot *>(d))
                form_type = boot->Form_Type;
            d->reject();
        });
        w->Btn_CreateBin->click();
        EXPECT_EQ(route.dialog_class(), c.dialog);
        // Both images have fixed sizes whatever the device type: 5 bytes for bank.bin and 2048 for
        // bank_K.bin.
        EXPECT_EQ(bank_size, 5u);
        EXPECT_EQ(bank_k_size, 2048u);
        if (route.dialog_class() == "TFBoot") {
            EXPECT_EQ(form_type, 1);
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }
    // No case starts an external program; both routes only open a dialog.
    EXPECT_TRUE(started_programs.empty());
}

TEST_F(MainWin_Test, Update_Device_Stops_With_The_Error_When_Images_Cannot_Be_Made)
{
    auto w = Start_Window();
    struct Case {
        const char *name;
        std::string par_gen;
        bool bin_is_file;
        const char *reason;
        const char *failing_path;
    };
    const Case cases[] = {
        {"broken xml", "<Par_Gen><Device_Type>0</Par_Gen>", false, "XML error", "ParGen.xml"},
        {"bin is a file", Par_Gen_Xml("<Device_Type>0</Device_Type>"), true, "Not a directory", "bin/bank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because exactly one message is expected per failure.
        messages.clear();
        Make_Conf_Folder(c.name);
        const std::string conf = Projects() + "/" + c.name;
        Write_All(conf + "/ParGen.xml", c.par_gen);
        // A plain file named bin blocks the image folder, so writing bin/bank fails with "Not a
        // directory".
        if (c.bin_is_file)
            Write_All(conf + "/bin", "");
        Open_Configuration(c.name);

        On_Modal unexpected([](QDialog *d) { d->reject(); });
        w->Btn_CreateBin->click();
        // On failure no dialog may open; the handler only rejects a dialog if one appears.
        EXPECT_FALSE(unexpected.ran()) << "opened " << unexpected.dialog_class().toStdString();
        ASSERT_EQ(messages.size(), 1);
        // The message must name the failing path inside the configuration and the reason.
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(conf + "/" + c.failing_path)))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.reason)) << messages[0].toStdString();
        // Neither image may be left behind after a failure.
        EXPECT_FALSE(fs::exists(conf + "/bin/bank.bin"));
        EXPECT_FALSE(fs::exists(conf + "/bin/bank_K.bin"));
    }
}

TEST_F(MainWin_Test, Set_Communication_Opens_Its_Dialog_When_A_Configuration_Is_Open)
{
    Make_Conf_Folder("Line1");
    auto w = Start_Window();
    Open_Configuration("Line1");
    On_Modal par_gen([](QDialog *d) { d->accept(); });
    w->Btn_Prm_Gen->click();
    EXPECT_EQ(par_gen.dialog_class(), "TFParGen");
    EXPECT_TRUE(messages.isEmpty());
}
