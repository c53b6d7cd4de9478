// Set Communication reached from the main window, as a person uses it.
#include "TempDir.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UNew_ProjectForm.h"
#include "UOpenConf.h"
#include "UParGenForm.h"
#include "UStartProgram.h"
#include "UVelunorFirmWareForm.h"
#include "UWebLinkForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace
{

// Converts to std::string so gtest can compare and print the widget texts.
std::string S(const QString &q)
{
    return q.toStdString();
}

// Runs action on the next modal dialog, inside its own event loop; the action
// must close it. A dialog still open 30 s later is rejected and reported, so
// a fault cannot hang the test.
class Next_Modal
{
  public:
    explicit Next_Modal(std::function<void(QDialog *)> action) : action_(std::move(action))
    {
        poll_.setInterval(10);
        // Every 10 ms the timer looks for a visible modal dialog, and ran_ lets the action run
        // only once; once that dialog is hidden, both timers stop. The callback fires inside the
        // dialog's own exec loop, so the helper must exist before the click that opens the dialog,
        // because that click returns only when the loop ends.
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!ran_ && d && d->isVisible()) {
                ran_ = true;
                dialog_ = d;
                class_ = d->metaObject()->className();
                action_(d);
                // The watchdog starts only after the action returns, so it times how long the
                // dialog stays open afterwards, not how long the action took.
                watchdog_.start(30000);
            } else if (ran_ && (!dialog_ || !dialog_->isVisible())) {
                poll_.stop();
                watchdog_.stop();
            }
        });
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            ADD_FAILURE() << class_ << " left open";
            // Rejecting ends the dialog's exec loop, so the blocked click returns and the test
            // goes on with the failure recorded.
            if (dialog_)
                dialog_->reject();
        });
        poll_.start();
    }
    // This stays false until a dialog has been seen, which lets a test prove that no modal opened.
    bool ran() const { return ran_; }
    const std::string &dialog_class() const { return class_; }

  private:
    std::function<void(QDialog *)> action_;
    QTimer poll_, watchdog_;
    QDialog *dialog_ = nullptr;
    bool ran_ = false;
    std::string class_;
};

class SetCommunication : public ::testing::Test
{
  protected:
    SetCommunication()
    {
        // Called at both ends, so a test neither starts from nor leaves behind whatever
        // Reset_App_State clears in the shared App.
        Reset_App_State();
        // The previous value is kept so the destructor can restore it, or unset the variable when
        // there was none.
        if (const char *old = std::getenv("VELUNOR_SERVER"))
            old_server_ = old;
        // Nothing listens on loopback port 1: no version check leaves the machine.
        setenv("VELUNOR_SERVER", "127.0.0.1:1", 1);
    }
    ~SetCommunication() override
    {
        if (old_server_)
            setenv("VELUNOR_SERVER", old_server_->c_str(), 1);
        else
            unsetenv("VELUNOR_SERVER");
        Reset_App_State();
    }

    std::unique_ptr<TFVelunorFirmWare> Start_Window()
    {
        // The window works on the fixture's temp folder, which is why configurations land under
        // dir. Version_Check is replaced before show() so the stub is in place from the first
        // display.
        auto w = std::make_unique<TFVelunorFirmWare>(dir.path());
        w->Version_Check = [] { return false; };
        w->show();
        return w;
    }

    TempDir dir;
    // Declared before message_recorder, so the vector that the recorder appends to outlives it.
    // The URL and program recorders fail the test on any call, so the scenario can neither open a
    // link nor start a program.
    std::vector<std::string> messages;
    Scoped_Message_Shower message_recorder{[this](QWidget *, const QString &t) { messages.push_back(S(t)); }};
    Scoped_Url_Opener url_recorder{[](const QUrl &url) { ADD_FAILURE() << "opened " << S(url.toString()); }};
    Scoped_Program_Starter starter_recorder{
        [](const std::string &program, const std::string &, int) { ADD_FAILURE() << "started " << program; }};

  private:
    std::optional<std::string> old_server_;
};

TEST_F(SetCommunication, NewConfigurationEthernetDeviceWithOneTypingError)
{
    auto w = Start_Window();
    {
        // Armed before the click, because mouseClick returns only after the modal dialog's loop
        // has ended.
        Next_Modal create([](QDialog *d) {
            auto *f = static_cast<TFNew_Project *>(d);
            f->E_New_Proj->setText("Line1");
            f->Btn_OK->click();
        });
        QTest::mouseClick(w->Btn_New, Qt::LeftButton);
        ASSERT_EQ(create.dialog_class(), "TFNew_Project");
    }
    const std::string conf = dir.file("PROJECTS/Line1");
    // A new configuration only sets the path; the file appears once the communication dialog is
    // accepted.
    ASSERT_EQ(App.ParGen_File, conf + "/ParGen.xml");
    ASSERT_FALSE(std::filesystem::exists(App.ParGen_File));

    std::vector<std::string> during_dialog;
    bool stayed_open = false;
    // Starts true, so the check also fails if the action never got that far.
    bool saved_too_early = true;
    Next_Modal set([&](QDialog *d) {
        auto *f = static_cast<TFParGen *>(d);
        // The defaults.
        EXPECT_EQ(S(f->CB_Select_Device->currentText()), "Device without Ethernet");
        EXPECT_EQ(S(f->CB_Baud_Serial->currentText()) + " " + S(f->CB_Parity_Serial->currentText()),
                  "2400 EVEN");
        EXPECT_EQ(S(f->CB_Baud_MBusSlave->currentText()) + " " + S(f->CB_Parity_MBusSlave->currentText()),
                  "2400 EVEN");
        EXPECT_TRUE(f->GB_Ethernet->isHidden());
        // 312 by 378 here and 574 below are the client sizes of the layout test's all-expanded
        // rows, without and with Ethernet.
        EXPECT_EQ(f->size(), QSize(312, 378));
        EXPECT_EQ(QApplication::focusWidget(), f->CB_Select_Device);

        // "Device with Ethernet", chosen with the keyboard.
        QTest::keyClick(f->CB_Select_Device, Qt::Key_Down);
        EXPECT_EQ(S(f->CB_Select_Device->currentText()), "Device with Ethernet");
        EXPECT_TRUE(f->GB_Ethernet->isVisible());
        EXPECT_EQ(f->size(), QSize(312, 574));

        // The second mask part typed as "2555": OK refuses it.
        f->E_ETH_SM2->setFocus();
        // selectAll makes the keys replace the field's text rather than add to it.
        f->E_ETH_SM2->selectAll();
        QTest::keyClicks(f->E_ETH_SM2, "2555");
        QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
        // Captured inside the action, while the dialog is still open and before the corrected OK
        // closes it.
        during_dialog = messages;
        stayed_open = f->isVisible();
        saved_too_early = std::filesystem::exists(App.ParGen_File);

        // Corrected, OK again.
        f->E_ETH_SM2->selectAll();
        QTest::keyClicks(f->E_ETH_SM2, "255");
        QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    });
    // Blocks in the dialog's loop until the action's second OK closes the dialog.
    QTest::mouseClick(w->Btn_Prm_Gen, Qt::LeftButton);
    ASSERT_EQ(set.dialog_class(), "TFParGen");

    EXPECT_EQ(during_dialog,
              std::vector<std::string>{"Error Ethernet!! SUBNET Mask 2 must be between 0 and 255"});
    EXPECT_TRUE(stayed_open);
    EXPECT_FALSE(saved_too_early);
    EXPECT_EQ(messages.size(), 1u) << "the corrected input is accepted without a message";
    EXPECT_FALSE(w->FParGen->isVisible());
    // The combo choices are saved as indices (2400 as 3, EVEN as 1) and the Ethernet parts as
    // text. The gateway flag is saved as 0 because it was never enabled.
    EXPECT_EQ(Read_All(App.ParGen_File),
              "<Par_Gen><Device_Type>1</Device_Type><Serial_Baudrate>3</Serial_Baudrate>"
              "<Serial_Parity>1</Serial_Parity><MBusSlave_Baudrate>3</MBusSlave_Baudrate>"
              "<MBusSlave_Parity>1</MBusSlave_Parity><Eth_IP_Address1>192</Eth_IP_Address1>"
              "<Eth_IP_Address2>168</Eth_IP_Address2><Eth_IP_Address3>0</Eth_IP_Address3>"
              "<Eth_IP_Address4>10</Eth_IP_Address4><Eth_SM_Address1>255</Eth_SM_Address1>"
              "<Eth_SM_Address2>255</Eth_SM_Address2><Eth_SM_Address3>255</Eth_SM_Address3>"
              "<Eth_SM_Address4>0</Eth_SM_Address4><Eth_GAT_Address1>192</Eth_GAT_Address1>"
              "<Eth_GAT_Address2>168</Eth_GAT_Address2><Eth_GAT_Address3>0</Eth_GAT_Address3>"
              "<Eth_GAT_Address4>1</Eth_GAT_Address4><Eth_Enable_GAT>0</Eth_Enable_GAT></Par_Gen>"
              "<!--SW_VERSION = 1.101-->");
}

TEST_F(SetCommunication, MalformedFileIsReportedAndNothingOpens)
{
    std::filesystem::create_directories(dir.file("PROJECTS/Line1"));
    auto w = Start_Window();
    Open_Configuration("Line1");
    // The file is cut off after its first element, so loading it must fail with an XML error that
    // names the file.
    Write_All(App.ParGen_File, "<Par_Gen><Device_Type>1</Device_Type>");
    // Any dialog that does open is rejected at once, so the test cannot hang, and ran() exposes
    // that the dialog opened.
    Next_Modal unexpected([](QDialog *d) { d->reject(); });
    QTest::mouseClick(w->Btn_Prm_Gen, Qt::LeftButton);
    EXPECT_FALSE(unexpected.ran()) << "opened " << unexpected.dialog_class();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(App.ParGen_File), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("XML error"), std::string::npos) << messages[0];
}

TEST_F(SetCommunication, ChangeLanguageReachesTheHiddenDialog)
{
    auto w = Start_Window();
    // Entries 74, 88 and 95 back the dialog title, the second device item and the first IP part's
    // message.
    App.Lang_Strings[74] = "Kommunikation";
    App.Lang_Strings[88] = "Gerät mit Ethernet";
    App.Lang_Strings[95] = "IP 1 falsch";
    w->Change_Language();
    EXPECT_EQ(S(w->FParGen->windowTitle()), "Kommunikation");
    EXPECT_EQ(S(w->FParGen->CB_Select_Device->itemText(1)), "Gerät mit Ethernet");

    // The message texts are read from the table when shown.
    w->FParGen->CB_Select_Device->setCurrentIndex(1);
    w->FParGen->E_ETH_IP1->setText("x");
    // Controllo_Dati refuses the bad first IP part and shows entry 95 as the table holds it now,
    // not as it was when the language changed.
    EXPECT_FALSE(w->FParGen->Controllo_Dati());
    EXPECT_EQ(messages, std::vector<std::string>{"IP 1 falsch"});
}

} // namespace
