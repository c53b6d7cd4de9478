/*
 * Builds and runs the Ethernet update dialog. The constructor stacks an address band of four boxes
 * and an options band between the frame's title panel and button bar, and also builds search and
 * serial bands that stay hidden. Each opening by code resets the texts and restores the last
 * address and options from App. Update runs the echo check while input is blocked. Only after a
 * reply does it store the choices in App, write Netprog.xml and start Netprog. The event filter
 * turns "." in a box into a move to the next box.
 */
#include "UBootForm.h"

#include "AtomicFile.h"
#include "InputBlocker.h"
#include "UBoot.h"
#include "UComon.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UStartProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <cstring>
#include <thread>

namespace
{

constexpr int Client_Width = 449;
constexpr int Address_Band_Height = 49;
constexpr int Options_Band_Height = 72;
// The two bands fill the space between the frame's title panel and button panel exactly, so the
// client area has no gap below the options band.
constexpr int Client_Height =
    Title_Panel_Height + Address_Band_Height + Options_Band_Height + Button_Panel_Height;
constexpr int Ip_Box_Width = 41;
// One box of 41 px plus a 14 px gap, which holds the "." label placed 5 px after the box; the
// boxes start at 16, 71, 126 and 181.
constexpr int Ip_Box_Step = 55;
constexpr int Update_Button_Width = 170;
// The pause before each round of event processing between echo attempts, so the wait does not spin
// at full load.
constexpr std::chrono::milliseconds Event_Pause_Ms{10};

// A full-width child strip at the given top; the caller fills it with widgets in band coordinates.
QWidget *Make_Band(QWidget *parent, int top, int height)
{
    auto *band = new QWidget(parent);
    band->setGeometry(0, top, Client_Width, height);
    return band;
}

} // namespace

TFBoot::TFBoot(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The frame supplies the title panel with the code and description labels and the button bar;
    // its OK button serves as Update.
    Frame = Build_Fixed_Dialog(this, "FBoot", Client_Width, Client_Height);
    L_SW_Code = Frame.L_SW_Code;
    L_SW_Desc = Frame.L_SW_Desc;
    Btn_Cancel = Frame.Btn_Cancel;
    Btn_Update = Frame.Btn_OK;
    // Cancel first, then Update, in reading and in tab order.
    Btn_Update->resize(Update_Button_Width, Btn_Update->height());
    // Right-aligned 8 px from the edge: 449 - 8 - 170 = 271; Cancel then sits 8 px to its left.
    Btn_Update->move(Client_Width - 8 - Update_Button_Width, Btn_Update->y());
    Btn_Cancel->move(Btn_Update->x() - 8 - Btn_Cancel->width(), Btn_Update->y());

    P_IP_Address = Make_Band(this, Title_Panel_Height, Address_Band_Height);
    L_IP_Address = Make_Label(P_IP_Address, 16, 4, Label_Look::Grey);
    // Pointers to the members let one loop create and assign E_IP1 to E_IP4.
    QLineEdit **boxes[] = {&E_IP1, &E_IP2, &E_IP3, &E_IP4};
    for (int i = 0; i < 4; ++i) {
        int left = 16 + i * Ip_Box_Step;
        *boxes[i] = new QLineEdit(QStringLiteral("0"), P_IP_Address);
        (*boxes[i])->setGeometry(left, 21, Ip_Box_Width, 22);
        (*boxes[i])->installEventFilter(this);
        // Dots go only between boxes, so three labels for four boxes.
        if (i < 3)
            Make_Label(P_IP_Address, left + Ip_Box_Width + 5, 25, Label_Look::Bold_Grey, QStringLiteral("."));
    }

    P_Options = Make_Band(this, Title_Panel_Height + Address_Band_Height, Options_Band_Height);
    L_Update_Option = Make_Label(P_Options, 16, 6, Label_Look::Grey);
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setEditable(false);
    CB_Update_Options->setGeometry(16, 24, 200, CB_Update_Options->sizeHint().height());
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->move(232, 27);

    // Built before Set_Lang runs, because Set_Lang also sets the texts of these bands.
    Build_Hidden_Bands();

    setTabOrder(E_IP1, E_IP2);
    setTabOrder(E_IP2, E_IP3);
    setTabOrder(E_IP3, E_IP4);
    setTabOrder(E_IP4, CB_Update_Options);
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
    setTabOrder(Btn_Cancel, Btn_Update);

    connect(Btn_Update, &QPushButton::clicked, this, &TFBoot::Btn_UpdateClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFBoot::Build_Hidden_Bands()
{
    // Placed over the address band at the same top; they never clash because they stay hidden.
    P_Eth_Search = Make_Band(this, Title_Panel_Height, 200);
    L_Eth_Search = Make_Label(P_Eth_Search, 16, 6, Label_Look::Grey);
    Btn_Search = new QPushButton(P_Eth_Search);
    Btn_Search->setGeometry(331, 2, 110, 28);
    SG_Devices = new QTableWidget(0, 2, P_Eth_Search);
    SG_Devices->setGeometry(16, 34, 417, 130);
    SG_Devices->horizontalHeader()->setStretchLastSection(true);
    CB_Find_All = new QCheckBox(P_Eth_Search);
    CB_Find_All->move(16, 172);
    P_Eth_Search->hide();

    P_Serial = Make_Band(this, Title_Panel_Height, 60);
    L_Serial = Make_Label(P_Serial, 16, 6, Label_Look::Grey);
    CB_Serial = new QComboBox(P_Serial);
    CB_Serial->setGeometry(16, 24, 149, CB_Serial->sizeHint().height());
    Btn_Serial_List = new QToolButton(P_Serial);
    Btn_Serial_List->setGeometry(171, 21, 34, 28);
    Btn_Serial_List->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    P_Serial->hide();
}

void TFBoot::Set_Lang()
{
    setWindowTitle(Q(Lang_Text(202)));
    Set_Label_Text(L_SW_Desc, Q(Lang_Text(203)));
    Set_Label_Text(L_IP_Address, Q(Lang_Text(206)));
    QLineEdit *boxes[] = {E_IP1, E_IP2, E_IP3, E_IP4};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setToolTip(Q(Lang_Text(221 + i)));
    Set_Label_Text(L_Update_Option, Q(Lang_Text(214)));
    // Clearing and refilling selects item 0, so showEvent must call this before it restores the
    // stored option.
    CB_Update_Options->clear();
    // The item order must match Eth_Update_Item, because the selected index is stored and passed
    // on as the option.
    for (int index : {215, 216, 217})
        CB_Update_Options->addItem(Q(Lang_Text(index)));
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Options->setToolTip(Q(Lang_Text(232)));
    CB_Update_Option_Read_Back->setText(Q(Lang_Text(218)));
    CB_Update_Option_Read_Back->adjustSize();
    CB_Update_Option_Read_Back->setToolTip(Q(Lang_Text(233)));
    Btn_Cancel->setText(Q(Lang_Text(219)));
    Btn_Cancel->setToolTip(Q(Lang_Text(234)));
    Btn_Update->setText(Q(Lang_Text(220)));
    Btn_Update->setToolTip(Q(Lang_Text(235)));

    Set_Label_Text(L_Eth_Search, Q(Lang_Text(209)));
    Btn_Search->setText(Q(Lang_Text(210)));
    Btn_Search->setToolTip(Q(Lang_Text(229)));
    SG_Devices->setHorizontalHeaderLabels({Q(Lang_Text(211)), Q(Lang_Text(212))});
    SG_Devices->setToolTip(Q(Lang_Text(230)));
    CB_Find_All->setText(Q(Lang_Text(213)));
    CB_Find_All->adjustSize();
    CB_Find_All->setToolTip(Q(Lang_Text(231)));
}

std::string TFBoot::Address() const
{
    // No check of the parts here; an address that cannot be used only shows up as a failed echo
    // check.
    return Address_Text(E_IP1->text().toStdString(), E_IP2->text().toStdString(), E_IP3->text().toStdString(),
                        E_IP4->text().toStdString());
}

void TFBoot::Btn_UpdateClick()
{
    const std::string address = Address();
    bool answered;
    {
        // Windows keep painting between the attempts; a click meanwhile is dropped.
        Input_Blocker blocker;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Runs between attempts: a 10 ms pause, then pending events, so the windows repaint while
        // the check waits; ping_res is updated in the member.
        answered = Send_Ping(Ping, address, ping_res, [] {
            std::this_thread::sleep_for(Event_Pause_Ms);
            QCoreApplication::processEvents();
        });
        // Restored inside the block, so the messages below appear with the normal cursor and take
        // input again.
        QApplication::restoreOverrideCursor();
    }
    if (!answered) {
        // A last attempt without a reply gives the warning; any other outcome, such as 0 when the
        // address could not be used before any attempt, is an error.
        if (ping_res == Ping_Not_Answered)
            Show_Warning_Message(this, Q(Lang_Text(236)));
        else
            Show_Error_Message(this, Q(Lang_Text(237)));
        return;
    }
    // Stored only after a reply, so a failed check leaves the previous choices for the next
    // opening.
    App.Last_IP_Address = address;
    App.Eth_Update_Option = CB_Update_Options->currentIndex();
    App.Eth_Update_Read_Back = CB_Update_Option_Read_Back->isChecked();
    try {
        // Filled in TNetprog_Parameters field order: address, option, read_back, master_dir,
        // active_conf_dir.
        Compile_XML_Parameter(App.Program_Dir, {address, App.Eth_Update_Option, App.Eth_Update_Read_Back,
                                                App.Master_Dir, App.Active_Conf_Dir});
    } catch (const File_Error &e) {
        Show_Error_Message(this,
                           QStringLiteral("The parameter file for the update could not be written, so the "
                                          "update was not started.\n") +
                               Q(e.what()));
        // Without the file the tool is not started at all.
        return;
    }
    const std::string program = Netprog_Program(App.Program_Dir);
    // A nonzero result is shown as an errno text; on success the dialog stays open, since nothing
    // here accepts it.
    if (int error = Start_Program(program, "", 0); error != 0)
        Show_Error_Message(this, QStringLiteral("The Ethernet update tool could not be started:\n%1\n%2.")
                                     .arg(Q(program), QString::fromLocal8Bit(std::strerror(error))));
}

void TFBoot::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Mapped again by the window system (restored from minimised): the input stays.
    if (event->spontaneous())
        return;
    // Resets the option list to item 0; the stored option is applied afterwards.
    Set_Lang();
    L_SW_Code->setText(Q(App.App_SW_Code));
    // Only the address and options bands are ever shown.
    P_Eth_Search->hide();
    P_Serial->hide();
    P_IP_Address->show();
    P_Options->show();
    std::string parts[4];
    if (!App.Last_IP_Address.empty() &&
        Split_IP_Address(App.Last_IP_Address, parts[0], parts[1], parts[2], parts[3])) {
        QLineEdit *boxes[] = {E_IP1, E_IP2, E_IP3, E_IP4};
        for (int i = 0; i < 4; ++i)
            boxes[i]->setText(Q(parts[i]));
    }
    CB_Update_Options->setCurrentIndex(App.Eth_Update_Option);
    CB_Update_Option_Read_Back->setChecked(App.Eth_Update_Read_Back);
    Center_On_Screen(this);
    // Tab focus selects the box's text, so the first keystroke replaces it.
    E_IP1->setFocus(Qt::TabFocusReason);
}

bool TFBoot::eventFilter(QObject *watched, QEvent *event)
{
    // Matched by the typed text rather than by a key code.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->text() == QStringLiteral(".")) {
        // As by Tab: the next box's text is selected, so typing replaces it.
        if (watched == E_IP1)
            E_IP2->setFocus(Qt::TabFocusReason);
        else if (watched == E_IP2)
            E_IP3->setFocus(Qt::TabFocusReason);
        else if (watched == E_IP3)
            E_IP4->setFocus(Qt::TabFocusReason);
        // Never entered into a box; in the last one it is dropped.
        return watched == E_IP1 || watched == E_IP2 || watched == E_IP3 || watched == E_IP4;
    }
    // Other events and objects go to the dialog's own handling.
    return QDialog::eventFilter(watched, event);
}
