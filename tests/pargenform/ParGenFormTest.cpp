// The Set Communication dialog driven through its widgets, offscreen.
#include "TempDir.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UParGenForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace
{

// Converts Qt strings so gtest can compare them with std::string and char literals and print them
// on failure.
std::string S(const QString &q)
{
    return q.toStdString();
}

// The file a save of the dialog's defaults with the given address texts gives.
std::string Saved_Xml(const std::vector<std::pair<std::string, std::string>> &fields)
{
    // Writes the elements in the order given and adds no defaults, so a caller comparing against a
    // save must list every field in the order the dialog writes them, as the tests below do.
    std::string xml = "<Par_Gen>";
    for (const auto &[name, text] : fields)
        xml += "<" + name + ">" + text + "</" + name + ">";
    return xml + "</Par_Gen><!--SW_VERSION = 1.101-->";
}

class ParGenForm : public ::testing::Test
{
  protected:
    // The dialog is created last, after the language texts, the configuration folder and
    // Set_Files, and each test starts from a freshly reset application state.
    void SetUp() override
    {
        Reset_App_State();
        Load_Default_Texts();
        App.Active_Conf_Dir = dir.path();
        Set_Files();
        dlg = std::make_unique<TFParGen>();
    }
    void TearDown() override
    {
        // The dialog goes before the shared state is reset, the reverse of the order SetUp built
        // them in.
        dlg.reset();
        Reset_App_State();
    }

    // exec() with action run inside the modal loop. The action must close the
    // dialog; a watchdog rejects it after 60 s so that a fault cannot hang.
    int Exec_With(const std::function<void()> &action)
    {
        bool ran = false;
        // A zero-delay timer fires only once an event loop turns, so action runs inside exec's
        // modal loop; dlg as context drops the call if the dialog is destroyed first.
        QTimer::singleShot(0, dlg.get(), [&] {
            ran = true;
            action();
        });
        // The watchdog is a local, so it is stopped and destroyed when Exec_With returns and
        // cannot fire in a later test.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "dialog still open";
            dlg->reject();
        });
        watchdog.start(60000);
        const int r = dlg->exec();
        // If exec returned without turning its loop, the action never ran and its checks were
        // skipped silently; this catches that.
        EXPECT_TRUE(ran) << "the dialog never ran its modal loop";
        return r;
    }

    // A save is detected only by the file existing, so tests that check it first make sure no file
    // is left from setup or an earlier case.
    bool Saved() const { return std::filesystem::exists(App.ParGen_File); }

    TempDir dir;
    std::vector<std::string> messages;
    // Every message text shown while the fixture lives is appended to messages instead of being
    // displayed, so tests can check the exact texts and their count.
    Scoped_Message_Shower recorder{[this](QWidget *, const QString &text) { messages.push_back(S(text)); }};
    std::unique_ptr<TFParGen> dlg;
};

// Expected pixel geometry of the dialog; the group x of 8, the group width of 296 and the button
// sizes are fixed in Expect_Layout.
struct Layout {
    // In order Select Device, Serial, M-Bus Slave, Ethernet.
    std::array<int, 4> tops;
    std::array<int, 4> heights; // Ethernet's ignored when it is hidden
    bool ethernet;
    // The y shared by OK and Cancel.
    int buttons;
    // The dialog's height; Expect_Layout always checks a width of 312.
    int client_height;
};

void Expect_Layout(const TFParGen &d, const Layout &l)
{
    // Same order as the arrays in Layout.
    const QGroupBox *groups[4] = {d.GB_Select_Device, d.GB_Serial, d.GB_MBus_Slave, d.GB_Ethernet};
    EXPECT_EQ(!d.GB_Ethernet->isHidden(), l.ethernet);
    // A hidden Ethernet group is only checked for being hidden, so its top and height in l do not
    // matter.
    for (int g = 0; g < (l.ethernet ? 4 : 3); ++g) {
        EXPECT_FALSE(groups[g]->isHidden()) << S(groups[g]->objectName());
        EXPECT_EQ(groups[g]->geometry(), QRect(8, l.tops[g], 296, l.heights[g]))
            << S(groups[g]->objectName());
    }
    EXPECT_EQ(d.Btn_OK->geometry(), QRect(71, l.buttons, 112, 28));
    EXPECT_EQ(d.Btn_Cancel->geometry(), QRect(192, l.buttons, 112, 28));
    EXPECT_EQ(d.size(), QSize(312, l.client_height));
    // A fixed size shows as equal minimum and maximum sizes.
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "the window is not resizable";
}

// Groups stack 6 pixels apart: 70+58+6 gives 134 and 134+92+6 gives 232; OK sits 13 below the last
// group (232+92+13 = 337) and the height is 41 more (378).
const Layout All_Expanded_No_Eth = {{70, 134, 232, 0}, {58, 92, 92, 0}, false, 337, 378};
// With Ethernet the same steps go on: 232+92+6 gives 330, 330+190+13 gives 533 and 533+41 gives
// 574.
const Layout All_Expanded_Eth = {{70, 134, 232, 330}, {58, 92, 92, 190}, true, 533, 574};

TEST_F(ParGenForm, ControlsTextsAndTabOrder)
{
    EXPECT_EQ(S(dlg->L_SW_Code->text()), "RT40915");
    // Pairs of the text now shown and the English default from Load_Default_Texts.
    const std::pair<QString, const char *> texts[] = {
        {dlg->windowTitle(), "Set Communication"},
        {dlg->L_SW_Desc->text(), "Set Communication Setting"},
        {dlg->Btn_OK->text(), "OK"},
        {dlg->Btn_Cancel->text(), "Cancel"},
        {dlg->GB_Select_Device->title(), " Select Device "},
        {dlg->GB_Serial->title(), " Serial "},
        {dlg->L_Ser_Baud->text(), "Baudrate"},
        {dlg->L_Ser_Par->text(), "Parity"},
        {dlg->GB_MBus_Slave->title(), " M-Bus Slave "},
        {dlg->L_MBusSlave_Baud->text(), "Baudrate"},
        {dlg->L_MBusSlave_Parity->text(), "Parity"},
        {dlg->GB_Ethernet->title(), " Ethernet "},
        {dlg->L_Eth_IP->text(), "IP ADDRESS"},
        {dlg->L_Eth_SM->text(), "SUBNET Mask"},
        {dlg->CB_ETH_EN_GAT->text(), "GATEWAY"},
    };
    for (const auto &[shown, expected] : texts)
        EXPECT_EQ(S(shown), expected);

    auto items = [](const QComboBox *c) {
        std::vector<std::string> v;
        for (int i = 0; i < c->count(); ++i)
            v.push_back(S(c->itemText(i)));
        return v;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(items(dlg->CB_Select_Device), (V{"Device without Ethernet", "Device with Ethernet"}));
    // The serial list has ten rates and the M-Bus list eight, so a saved index 9 is only valid for
    // serial.
    EXPECT_EQ(items(dlg->CB_Baud_Serial),
              (V{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(items(dlg->CB_Baud_MBusSlave),
              (V{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"}));
    EXPECT_EQ(items(dlg->CB_Parity_Serial), (V{"NONE", "EVEN", "ODD"}));
    EXPECT_EQ(items(dlg->CB_Parity_MBusSlave), (V{"NONE", "EVEN", "ODD"}));
    // None accepts typed text, so a selection is always an index into the list or -1.
    for (QComboBox *c : dlg->findChildren<QComboBox *>())
        EXPECT_FALSE(c->isEditable()) << S(c->objectName());

    // Collapse and expand buttons: 11 x 11 at 280, 10 in their group, exactly
    // one of the two shown, hints 93 and 94.
    for (QToolButton *b : dlg->findChildren<QToolButton *>()) {
        // Each of the four groups has a _Collapse and an _Expande button; with all groups expanded
        // only the collapse ones show.
        const bool collapse = b->objectName().endsWith("_Collapse");
        ASSERT_TRUE(collapse || b->objectName().endsWith("_Expande")) << S(b->objectName());
        EXPECT_EQ(b->geometry(), QRect(280, 10, 11, 11)) << S(b->objectName());
        EXPECT_EQ(S(b->toolTip()), collapse ? "Collapse" : "Expand");
        EXPECT_EQ(!b->isHidden(), collapse) << S(b->objectName());
    }
    // Four groups, two buttons each.
    EXPECT_EQ(dlg->findChildren<QToolButton *>().size(), 8);

    // Tab order over the controls that take the focus by Tab.
    std::vector<std::string> order;
    // Walks the whole focus chain once, from the device list back round to it, keeping only
    // widgets Tab can reach, so labels and group boxes drop out.
    QWidget *w = dlg->CB_Select_Device;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(S(w->objectName()));
        w = w->nextInFocusChain();
    } while (w != dlg->CB_Select_Device);
    EXPECT_EQ(order, (V{"CB_Select_Device",    "CB_Baud_Serial", "CB_Parity_Serial", "CB_Baud_MBusSlave",
                        "CB_Parity_MBusSlave", "E_ETH_IP1",      "E_ETH_IP2",        "E_ETH_IP3",
                        "E_ETH_IP4",           "E_ETH_SM1",      "E_ETH_SM2",        "E_ETH_SM3",
                        "E_ETH_SM4",           "E_ETH_GAT1",     "E_ETH_GAT2",       "E_ETH_GAT3",
                        "E_ETH_GAT4",          "CB_ETH_EN_GAT",  "Btn_OK",           "Btn_Cancel"}));
}

TEST_F(ParGenForm, WithoutFileShowsDefaults)
{
    // No ParGen.xml exists after SetUp, so FormShow loads the defaults and must still succeed.
    ASSERT_TRUE(dlg->FormShow());
    EXPECT_EQ(S(dlg->CB_Select_Device->currentText()), "Device without Ethernet");
    EXPECT_EQ(S(dlg->CB_Baud_Serial->currentText()), "2400");
    EXPECT_EQ(S(dlg->CB_Parity_Serial->currentText()), "EVEN");
    EXPECT_EQ(S(dlg->CB_Baud_MBusSlave->currentText()), "2400");
    EXPECT_EQ(S(dlg->CB_Parity_MBusSlave->currentText()), "EVEN");
    // Eth_Edits lists the twelve address edits as IP 0 to 3, mask 4 to 7 and gateway 8 to 11;
    // joined reads the four from first on as a dotted address.
    auto joined = [&](int first) {
        const auto e = dlg->Eth_Edits();
        return S(e[first]->text() + "." + e[first + 1]->text() + "." + e[first + 2]->text() + "." +
                 e[first + 3]->text());
    };
    EXPECT_EQ(joined(0), "192.168.0.10");
    EXPECT_EQ(joined(4), "255.255.255.0");
    EXPECT_EQ(joined(8), "192.168.0.1");
    EXPECT_FALSE(dlg->CB_ETH_EN_GAT->isChecked());
    // Device index 0 hides the Ethernet group.
    Expect_Layout(*dlg, All_Expanded_No_Eth);
    // A missing file is not reported to the user.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ParGenForm, LayoutFollowsDeviceTypeAndCollapsedGroups)
{
    ASSERT_TRUE(dlg->FormShow());
    dlg->show();
    Expect_Layout(*dlg, All_Expanded_No_Eth);

    // The device list shows and hides the Ethernet group at once.
    dlg->CB_Select_Device->setCurrentIndex(1);
    // The layout follows the list change at once, without the dialog being reopened.
    Expect_Layout(*dlg, All_Expanded_Eth);
    dlg->CB_Select_Device->setCurrentIndex(0);
    Expect_Layout(*dlg, All_Expanded_No_Eth);

    // Collapsing Serial shrinks it to 26 and moves everything below it up by 66.
    dlg->Btn_Serial_Collapse->click();
    EXPECT_FALSE(dlg->GB_Serial_Visible);
    EXPECT_TRUE(dlg->L_Ser_Baud->isHidden());
    EXPECT_TRUE(dlg->CB_Baud_Serial->isHidden());
    EXPECT_FALSE(dlg->CB_Parity_Serial->isHidden()) << "lower rows are clipped, not hidden";
    EXPECT_TRUE(dlg->Btn_Serial_Collapse->isHidden());
    EXPECT_FALSE(dlg->Btn_Serial_Expande->isHidden());
    // 134+26+6 gives M-Bus a top of 166, the buttons 166+92+13 = 271 and the height 312.
    Expect_Layout(*dlg, {{70, 134, 166, 0}, {58, 26, 92, 0}, false, 271, 312});

    dlg->CB_Select_Device->setCurrentIndex(1);
    // With Ethernet shown, the other three groups are collapsed as well.
    dlg->Btn_Select_Device_Collapse->click();
    dlg->Btn_MBus_Slave_Collapse->click();
    dlg->Btn_Ethernet_Collapse->click();
    EXPECT_TRUE(dlg->CB_Select_Device->isHidden());
    EXPECT_TRUE(dlg->L_MBusSlave_Baud->isHidden());
    EXPECT_TRUE(dlg->CB_Baud_MBusSlave->isHidden());
    EXPECT_TRUE(dlg->L_Eth_IP->isHidden());
    // The first IP edit lies in the clipped part of its group, like the parity rows, and stays
    // unhidden.
    EXPECT_FALSE(dlg->E_ETH_IP1->isHidden());
    // All four groups at 26 step by 32 from 70; the buttons sit at 166+26+13 = 205 and the height
    // is 246.
    Expect_Layout(*dlg, {{70, 102, 134, 166}, {26, 26, 26, 26}, true, 205, 246});

    // Expanding each group in turn gives back the layout from before any collapse.
    for (QToolButton *b : {dlg->Btn_Select_Device_Expande, dlg->Btn_Serial_Expande,
                           dlg->Btn_MBus_Slave_Expande, dlg->Btn_Ethernet_Expande})
        b->click();
    Expect_Layout(*dlg, All_Expanded_Eth);
    for (QWidget *w :
         {(QWidget *)dlg->CB_Select_Device, (QWidget *)dlg->L_Ser_Baud, (QWidget *)dlg->CB_Baud_Serial,
          (QWidget *)dlg->L_MBusSlave_Baud, (QWidget *)dlg->CB_Baud_MBusSlave, (QWidget *)dlg->L_Eth_IP,
          (QWidget *)dlg->Btn_Ethernet_Collapse})
        EXPECT_FALSE(w->isHidden()) << S(w->objectName());
    EXPECT_TRUE(dlg->Btn_Ethernet_Expande->isHidden());
    // The per-group flags follow the buttons as well as the widgets.
    EXPECT_TRUE(dlg->GB_Select_Device_Visible && dlg->GB_Serial_Visible && dlg->GB_MBus_Slave_Visible &&
                dlg->GB_Ethernet_Visible);
    // Values are not touched by any of this.
    EXPECT_EQ(S(dlg->CB_Baud_Serial->currentText()), "2400");
    // Collapsing and expanding change only visibility and geometry.
    EXPECT_EQ(S(dlg->E_ETH_IP4->text()), "10");
    // The dialog was shown without exec, so it is closed by hand.
    dlg->reject();
}

TEST_F(ParGenForm, IndexOutsideListLeavesNoSelectionAndSavesMinusOne)
{
    // Device_Type 2 and Serial_Baudrate 12 lie beyond their lists, -1 is no index, and
    // Serial_Parity is missing from the file.
    Write_All(App.ParGen_File, "<Par_Gen><Device_Type>2</Device_Type><Serial_Baudrate>12</Serial_Baudrate>"
                               "<MBusSlave_Parity>-1</MBusSlave_Parity><Eth_IP_Address1>abc</Eth_IP_Address1>"
                               "</Par_Gen>");
    const int r = Exec_With([&] {
        EXPECT_EQ(dlg->CB_Select_Device->currentIndex(), -1);
        EXPECT_EQ(dlg->CB_Baud_Serial->currentIndex(), -1);
        EXPECT_EQ(dlg->CB_Parity_MBusSlave->currentIndex(), -1);
        // The missing element leaves the default EVEN, index 1.
        EXPECT_EQ(dlg->CB_Parity_Serial->currentIndex(), 1);
        // No device type selected: the Ethernet group is shown, nothing is checked.
        Expect_Layout(*dlg, All_Expanded_Eth);
        dlg->Btn_OK->click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    // With no device selected the address checks do not block the save of "abc".
    EXPECT_TRUE(messages.empty());
    // Unselected lists are saved as -1, elements missing from the file get their defaults, and
    // "abc" is written back as read.
    EXPECT_EQ(Read_All(App.ParGen_File), Saved_Xml({{"Device_Type", "-1"},
                                                    {"Serial_Baudrate", "-1"},
                                                    {"Serial_Parity", "1"},
                                                    {"MBusSlave_Baudrate", "3"},
                                                    {"MBusSlave_Parity", "-1"},
                                                    {"Eth_IP_Address1", "abc"},
                                                    {"Eth_IP_Address2", "168"},
                                                    {"Eth_IP_Address3", "0"},
                                                    {"Eth_IP_Address4", "10"},
                                                    {"Eth_SM_Address1", "255"},
                                                    {"Eth_SM_Address2", "255"},
                                                    {"Eth_SM_Address3", "255"},
                                                    {"Eth_SM_Address4", "0"},
                                                    {"Eth_GAT_Address1", "192"},
                                                    {"Eth_GAT_Address2", "168"},
                                                    {"Eth_GAT_Address3", "0"},
                                                    {"Eth_GAT_Address4", "1"},
                                                    {"Eth_Enable_GAT", "0"}}));
}

TEST_F(ParGenForm, LoadEditSaveKeepsTextsVerbatim)
{
    // The address texts include leading zeros, a leading space, a minus sign and a $ prefix; each
    // must be saved exactly as loaded.
    const std::vector<std::pair<std::string, std::string>> file = {
        {"Device_Type", "1"},        {"Serial_Baudrate", "9"},    {"Serial_Parity", "2"},
        {"MBusSlave_Baudrate", "7"}, {"MBusSlave_Parity", "0"},   {"Eth_IP_Address1", "010"},
        {"Eth_IP_Address2", " 7"},   {"Eth_IP_Address3", "-0"},   {"Eth_IP_Address4", "$FF"},
        {"Eth_SM_Address1", "255"},  {"Eth_SM_Address2", "255"},  {"Eth_SM_Address3", "007"},
        {"Eth_SM_Address4", "0"},    {"Eth_GAT_Address1", "10"},  {"Eth_GAT_Address2", "0"},
        {"Eth_GAT_Address3", "0"},   {"Eth_GAT_Address4", "254"}, {"Eth_Enable_GAT", "1"},
    };
    Write_All(App.ParGen_File, Saved_Xml(file));
    const int r = Exec_With([&] {
        EXPECT_EQ(S(dlg->CB_Select_Device->currentText()), "Device with Ethernet");
        EXPECT_EQ(S(dlg->CB_Baud_Serial->currentText()), "115200");
        EXPECT_EQ(S(dlg->CB_Parity_Serial->currentText()), "ODD");
        EXPECT_EQ(S(dlg->CB_Baud_MBusSlave->currentText()), "38400");
        EXPECT_EQ(S(dlg->CB_Parity_MBusSlave->currentText()), "NONE");
        EXPECT_EQ(S(dlg->E_ETH_IP1->text()), "010");
        EXPECT_EQ(S(dlg->E_ETH_IP2->text()), " 7");
        EXPECT_TRUE(dlg->CB_ETH_EN_GAT->isChecked());
        // Device_Type 1 shows the Ethernet group.
        Expect_Layout(*dlg, All_Expanded_Eth);
        // One edit: the M-Bus baud rate.
        dlg->CB_Baud_MBusSlave->setCurrentIndex(5);
        dlg->Btn_OK->click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    // No message follows, so "$FF", "-0", " 7" and "007" all pass the checks on OK.
    EXPECT_TRUE(messages.empty());
    auto expected = file;
    // Element 3 is MBusSlave_Baudrate; the index 5 is saved, not the rate 9600.
    expected[3].second = "5";
    EXPECT_EQ(Read_All(App.ParGen_File), Saved_Xml(expected));
}

TEST_F(ParGenForm, SavingUnchangedWritesEveryField)
{
    // A device without Ethernet still writes all address parts, even bad ones.
    Write_All(App.ParGen_File,
              "<Par_Gen><Eth_IP_Address1></Eth_IP_Address1><Eth_GAT_Address4>x.y</Eth_GAT_Address4>"
              "<Extra>dropped</Extra></Par_Gen>");
    // With no Device_Type element the device is the one without Ethernet, so the address checks
    // are skipped and OK saves at once.
    EXPECT_EQ(Exec_With([&] { dlg->Btn_OK->click(); }), QDialog::Accepted);
    const std::string saved = Read_All(App.ParGen_File);
    // The empty and dotted texts are written back even though the device has no Ethernet.
    EXPECT_NE(saved.find("<Eth_IP_Address1></Eth_IP_Address1>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Eth_GAT_Address4>x.y</Eth_GAT_Address4>"), std::string::npos) << saved;
    // Elements the dialog does not know are not written back.
    EXPECT_EQ(saved.find("Extra"), std::string::npos) << saved;
}

TEST_F(ParGenForm, ValidationOnOk)
{
    struct Case {
        const char *what;
        int device;
        bool gateway;
        int edit; // chain position 0..11
        const char *text;
        const char *message; // nullptr: saved
    };
    // Gateway parts are checked only when the box is ticked, a leading space passes but a trailing
    // one fails, and with device 0 nothing is checked at all.
    const Case cases[] = {
        {"no Ethernet, IP \"abc\"", 0, false, 0, "abc", nullptr},
        {"no Ethernet, IP \"999\"", 0, true, 3, "999", nullptr},
        {"mask 3 empty", 1, false, 6, "", "Error Ethernet!! SUBNET Mask 3 must be between 0 and 255"},
        {"gateway cleared, gateway 1 \"300\"", 1, false, 8, "300", nullptr},
        {"gateway set, gateway 1 \"300\"", 1, true, 8, "300",
         "Error Ethernet!! GATEWAY IP 1 must be between 0 and 255"},
        {"gateway set, gateway 4 \"-1\"", 1, true, 11, "-1",
         "Error Ethernet!! GATEWAY IP 4 must be between 0 and 255"},
        {"IP 1 \"256\"", 1, false, 0, "256", "Error Ethernet!! IP Address 1 must be between 0 and 255"},
        {"\"-0\" passes", 1, false, 1, "-0", nullptr},
        {"\"007\" passes", 1, false, 2, "007", nullptr},
        {"\" 7\" passes", 1, false, 3, " 7", nullptr},
        {"\"7 \" fails", 1, false, 3, "7 ", "Error Ethernet!! IP Address 4 must be between 0 and 255"},
        {"decimal point fails", 1, false, 4, "1.0",
         "Error Ethernet!! SUBNET Mask 1 must be between 0 and 255"},
        {"mask 4 \"abc\"", 1, false, 7, "abc", "Error Ethernet!! SUBNET Mask 4 must be between 0 and 255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file makes FormShow load the defaults and lets Saved tell whether this case
        // wrote.
        std::filesystem::remove(App.ParGen_File);
        messages.clear();
        ASSERT_TRUE(dlg->FormShow());
        dlg->show();
        // Set after FormShow has loaded the defaults, so these values are the ones OK checks.
        dlg->CB_Select_Device->setCurrentIndex(c.device);
        dlg->CB_ETH_EN_GAT->setChecked(c.gateway);
        dlg->Eth_Edits()[c.edit]->setText(c.text);
        dlg->Btn_OK->click();
        if (c.message) {
            // Exactly one message, with the part's label and number taken from the edit's place in
            // the chain.
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_FALSE(Saved());
            EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
            EXPECT_EQ(S(dlg->Eth_Edits()[c.edit]->text()), c.text) << "the input is kept";
            // Closes the still open dialog before the next case.
            dlg->reject();
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            ASSERT_TRUE(Saved());
            // Eth_Address_Fields maps a chain position to its Par_Gen member, so the reloaded file
            // shows the text as typed.
            EXPECT_EQ(Load_Par_Gen(App.ParGen_File).*Eth_Address_Fields[c.edit], c.text) << "saved as typed";
        }
    }
}

TEST_F(ParGenForm, DotMovesToNextAddressEdit)
{
    ASSERT_TRUE(dlg->FormShow());
    dlg->CB_Select_Device->setCurrentIndex(1);
    dlg->show();
    // Key clicks and focus changes only take effect once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    EXPECT_EQ(QApplication::focusWidget(), dlg->CB_Select_Device)
        << "the Select Device group takes the focus";

    // "192.168" typed into an empty first IP edit.
    dlg->E_ETH_IP1->clear();
    // "77" lets the test see that the dot selects the next edit's text, so "168" replaces it
    // instead of being appended.
    dlg->E_ETH_IP2->setText("77");
    dlg->E_ETH_IP1->setFocus();
    // Each key goes to whatever has the focus now, so the keys follow the moves the dot makes.
    for (char ch : std::string("192.168"))
        QTest::keyClick(QApplication::focusWidget(), ch);
    EXPECT_EQ(S(dlg->E_ETH_IP1->text()), "192");
    EXPECT_EQ(S(dlg->E_ETH_IP2->text()), "168");
    EXPECT_EQ(QApplication::focusWidget(), dlg->E_ETH_IP2);

    // The whole chain: each "." moves one edit on and selects its whole text;
    // in the last edit it is dropped and the focus stays.
    const auto edits = dlg->Eth_Edits();
    edits[0]->setFocus();
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(S(edits[i]->objectName()));
        ASSERT_EQ(QApplication::focusWidget(), edits[i]);
        QTest::keyClick(edits[i], '.');
        // From the last gateway edit there is nowhere to go, so the focus stays.
        QLineEdit *expected = edits[std::min(i + 1, edits.size() - 1)];
        EXPECT_EQ(QApplication::focusWidget(), expected);
        // The last edit gets no move, so its selection is not checked.
        if (i + 1 < edits.size()) {
            EXPECT_FALSE(expected->text().isEmpty());
            EXPECT_EQ(expected->selectedText(), expected->text());
        }
    }
    // No dot is ever inserted into any edit.
    for (QLineEdit *e : edits)
        EXPECT_FALSE(e->text().contains('.')) << S(e->objectName());

    // Other keys, letters included, reach the edit.
    edits[5]->setFocus();
    edits[5]->clear();
    // The edits filter nothing but the dot; letters and commas are typed in.
    QTest::keyClicks(edits[5], "a1,");
    EXPECT_EQ(S(edits[5]->text()), "a1,");
    EXPECT_EQ(QApplication::focusWidget(), edits[5]);
    dlg->reject();
}

TEST_F(ParGenForm, UnreadableFileDoesNotOpenDialog)
{
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *reason;
    };
    const Case cases[] = {
        {"not well-formed", [] { Write_All(App.ParGen_File, "<Par_Gen><Device_Type>1</Device_Type>"); },
         "XML error"},
        {"a folder in its place", [] { std::filesystem::create_directory(App.ParGen_File); }, "cannot read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all because the previous case may have left a folder here.
        std::filesystem::remove_all(App.ParGen_File);
        c.make();
        messages.clear();
        // If the load ran part way, this text would be replaced.
        dlg->E_ETH_IP1->setText("before");
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Fires only if exec runs its modal loop, that is, if the dialog opened.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the dialog opened";
            dlg->reject();
        });
        watchdog.start(60000);
        // exec returns Rejected without opening when the file cannot be read.
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
        EXPECT_FALSE(dlg->isVisible());
        ASSERT_EQ(messages.size(), 1u);
        // One message naming both the file and the reason it could not be read.
        EXPECT_NE(messages[0].find(App.ParGen_File), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
        EXPECT_EQ(S(dlg->E_ETH_IP1->text()), "before") << "nothing half-loaded";
    }
}

TEST_F(ParGenForm, WriteFailureKeepsDialogOpenWithInput)
{
    // The gone folder does not exist, so the save fails; there is no file to load either, so the
    // dialog opens with defaults.
    App.ParGen_File = dir.file("gone/ParGen.xml");
    const int r = Exec_With([&] {
        dlg->E_ETH_IP1->setText("11");
        dlg->Btn_OK->click();
        ASSERT_EQ(messages.size(), 1u);
        // The message names the file that could not be written.
        EXPECT_NE(messages[0].find(App.ParGen_File), std::string::npos) << messages[0];
        EXPECT_TRUE(dlg->isVisible());
        // The typed text is kept for another try.
        EXPECT_EQ(S(dlg->E_ETH_IP1->text()), "11");
        // Once the folder is there, OK succeeds.
        std::filesystem::create_directory(dir.file("gone"));
        // Same input, second OK; now the write succeeds and closes the dialog.
        dlg->Btn_OK->click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    // The second OK adds no message.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Load_Par_Gen(App.ParGen_File).Eth_IP_Address1, "11");
}

TEST_F(ParGenForm, CollapseStateSurvivesCancelAndReopening)
{
    int r = Exec_With([&] {
        dlg->Btn_Serial_Collapse->click();
        dlg->E_ETH_IP1->setText("1");
        // Cancel with a collapsed group and an edited field.
        dlg->Btn_Cancel->click();
    });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_FALSE(Saved()) << "Cancel writes nothing";
    // The same dialog object is opened again; its collapse state is kept while the field values
    // are loaded afresh.
    r = Exec_With([&] {
        EXPECT_FALSE(dlg->GB_Serial_Visible);
        EXPECT_FALSE(dlg->Btn_Serial_Expande->isHidden());
        EXPECT_TRUE(dlg->Btn_Serial_Collapse->isHidden());
        Expect_Layout(*dlg, {{70, 134, 166, 0}, {58, 26, 92, 0}, false, 271, 312});
        EXPECT_EQ(S(dlg->E_ETH_IP1->text()), "192") << "abandoned edits are reloaded";
        dlg->close(); // the close box
    });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_FALSE(Saved());
}

TEST_F(ParGenForm, LanguageChangeWhileHidden)
{
    // Only Device_Type differs from the Par_Gen defaults.
    Par_Gen par;
    par.Device_Type = 1;
    Save_Par_Gen(App.ParGen_File, par);
    // One exec loads the file, so the dialog holds device 1 and shows Ethernet before the language
    // changes.
    EXPECT_EQ(Exec_With([&] { dlg->Btn_Cancel->click(); }), QDialog::Rejected);

    // Indexes 86 to 88 feed the device group title and its two items, 93 the collapse tooltip.
    App.Lang_Strings[86] = " Gerät ";
    App.Lang_Strings[87] = "Gerät ohne Ethernet";
    App.Lang_Strings[88] = "Gerät mit Ethernet";
    App.Lang_Strings[93] = "Zuklappen";
    // Called while the dialog is hidden.
    dlg->Set_Lang();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(S(dlg->GB_Select_Device->title()), " Gerät ");
    EXPECT_EQ(dlg->CB_Select_Device->count(), 2);
    EXPECT_EQ(S(dlg->CB_Select_Device->itemText(0)), "Gerät ohne Ethernet");
    EXPECT_EQ(S(dlg->CB_Select_Device->itemText(1)), "Gerät mit Ethernet");
    // Refilling the list leaves index 0 instead of the loaded 1.
    EXPECT_EQ(dlg->CB_Select_Device->currentIndex(), 0);
    EXPECT_FALSE(dlg->GB_Ethernet->isHidden()) << "Set_Lang does not lay the window out again";
    EXPECT_EQ(S(dlg->Btn_Serial_Collapse->toolTip()), "Zuklappen");

    EXPECT_EQ(Exec_With([&] {
                  // Opening again reloads from the file, selecting item 1 in its new text and
                  // laying out for Ethernet.
                  EXPECT_EQ(S(dlg->CB_Select_Device->currentText()), "Gerät mit Ethernet");
                  Expect_Layout(*dlg, All_Expanded_Eth);
                  dlg->Btn_Cancel->click();
              }),
              QDialog::Rejected);
}

} // namespace
