/*
 * Runs the serial update wizard. Page 1 tells how to enter boot mode and offers the COM ports;
 * page 2 holds the four options and Update. The widgets of both pages share the same area, and
 * Show_Page only switches their visibility. Each opening by code refreshes the port list and
 * returns to page 1. A change of the selected port rewrites the port information in the button
 * bar. Update checks the paths, builds the command line and starts the updater.
 */
#include "UBootSerForm.h"

#include "UComon.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UStartProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

#include <cstring>

namespace
{

constexpr int Client_Width = 350;
constexpr int Client_Height = 233;
// Centres the 28 px buttons vertically in the bar; a 44 px bar, for instance, gives a top of 8.
constexpr int Bar_Button_Top = (Button_Panel_Height - 28) / 2;

QCheckBox *Make_Check_Box(QWidget *parent, int left, int top)
{
    auto *box = new QCheckBox(parent);
    box->move(left, top);
    // Every box starts checked, like the TBoot_Ser_Options defaults; nothing resets them later, so
    // the last choice stays across openings.
    box->setChecked(true);
    return box;
}

} // namespace

TFBootSer::TFBootSer(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    Frame = Build_Fixed_Dialog(this, "FBootSer", Client_Width, Client_Height);
    L_SW_Code = Frame.L_SW_Code;
    L_SW_Desc = Frame.L_SW_Desc;
    // The bar's two buttons become Cancel and Next; Update takes their place on page 2.
    Btn_Cancel = Frame.Btn_Cancel;
    Btn_Next = Frame.Btn_OK;
    Btn_Cancel->move(16, Bar_Button_Top);
    Btn_Next->move(134, Bar_Button_Top);
    // Occupies the bar's left side where Cancel and Next sit on page 1; only one of the two sets
    // is visible at a time.
    Btn_Update = new QPushButton(Frame.P_Buttons);
    Btn_Update->setGeometry(16, Bar_Button_Top, 228, 28);
    // Not auto-default, so taking focus does not make it the button that Enter presses.
    Btn_Update->setAutoDefault(false);

    L_Port_Info = new QLabel(Frame.P_Buttons);
    // Spans from x 250 to 6 px short of the right edge: 350 - 250 - 6 = 94 px wide.
    L_Port_Info->setGeometry(250, Bar_Button_Top, Client_Width - 250 - 6, 28);
    // Plain text, so a device or holder name holding "<" is shown as typed.
    L_Port_Info->setTextFormat(Qt::PlainText);
    QFont small = L_Port_Info->font();
    small.setPixelSize(9);
    L_Port_Info->setFont(small);
    L_Port_Info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Page 1 starts at top 75, and so does page 2 below; Show_Page keeps only one of them visible.
    L_Steps1 = Make_Label(this, 16, 75, Label_Look::Grey);
    L_Steps2 = Make_Label(this, 36, 93, Label_Look::Grey);
    L_Steps3 = Make_Label(this, 36, 112, Label_Look::Grey);
    L_Steps4 = Make_Label(this, 36, 131, Label_Look::Grey);
    CB_Com = new QComboBox(this);
    CB_Com->setEditable(false);
    CB_Com->setGeometry(54, 151, 149, CB_Com->sizeHint().height());
    Btn_COM_List = new QToolButton(this);
    Btn_COM_List->setGeometry(209, 148, 34, 28);
    Btn_COM_List->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    L_Steps5 = Make_Label(this, 36, 176, Label_Look::Grey);

    L_Options = Make_Label(this, 16, 75, Label_Look::Grey);
    CB_Firmware = Make_Check_Box(this, 36, 96);
    CB_Read_Firm = Make_Check_Box(this, 56, 119);
    CB_Conf = Make_Check_Box(this, 36, 142);
    CB_Read_Conf = Make_Check_Box(this, 56, 165);

    // Clearing and adding items also fire this signal, so the information follows every refill.
    connect(CB_Com, &QComboBox::currentIndexChanged, this, &TFBootSer::Show_Port_Info);
    connect(Btn_COM_List, &QToolButton::clicked, this, &TFBootSer::Btn_COM_ListClick);
    connect(Btn_Next, &QPushButton::clicked, this, &TFBootSer::Btn_NextClick);
    connect(Btn_Update, &QPushButton::clicked, this, &TFBootSer::Btn_UpdateClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
    // The dialog is on page 1 even before its first opening.
    Show_Page(1);
}

void TFBootSer::Set_Lang()
{
    // This dialog's texts are entries 57 to 72 of the table.
    setWindowTitle(Q(Lang_Text(57)));
    Set_Label_Text(L_SW_Desc, Q(Lang_Text(58)));
    QLabel *steps[] = {L_Steps1, L_Steps2, L_Steps3, L_Steps4};
    for (int i = 0; i < 4; ++i)
        Set_Label_Text(steps[i], Q(Lang_Text(59 + i)));
    Set_Label_Text(L_Steps5, Q(Lang_Text(63)));
    Btn_COM_List->setToolTip(Q(Lang_Text(64)));
    Set_Label_Text(L_Options, Q(Lang_Text(65)));
    QCheckBox *boxes[] = {CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->setText(Q(Lang_Text(66 + i)));
        boxes[i]->adjustSize();
    }
    Btn_Cancel->setText(Q(Lang_Text(70)));
    Btn_Next->setText(Q(Lang_Text(71)));
    Btn_Update->setText(Q(Lang_Text(72)));
}

void TFBootSer::update_ComPort()
{
    CB_Com->clear();
    for (const std::string &name : Com_Port_Names(EnumPorts(App.Program_Dir)))
        CB_Com->addItem(Q(name));
    // -1 on an empty list leaves the text empty, which makes Next refuse. The direct call covers
    // an empty list that stays empty, where no index change fires.
    CB_Com->setCurrentIndex(CB_Com->count() > 0 ? 0 : -1);
    Show_Port_Info();
}

void TFBootSer::Show_Port_Info()
{
    const QString port = CB_Com->currentText();
    // An empty text means no port is selected, so the reason for the empty list is shown instead.
    const QString info =
        port.isEmpty() ? Q(No_Port_Reason()) : Q(Port_Info_Text(port.toStdString(), App.Program_Dir));
    CB_Com->setToolTip(info);
    L_Port_Info->setToolTip(info);
    // The start of the first line fits; the rest is in the tooltip.
    QFontMetrics metrics(L_Port_Info->font());
    // Only the first line, cut with "…" to the label's 94 px width.
    L_Port_Info->setText(metrics.elidedText(info.section('\n', 0, 0), Qt::ElideRight, L_Port_Info->width()));
}

void TFBootSer::Btn_COM_ListClick()
{
    update_ComPort();
}

void TFBootSer::Btn_NextClick()
{
    if (CB_Com->currentText().isEmpty()) {
        Show_Error_Message(this, Q(Lang_Text(73)) + "\n" + Q(No_Port_Reason()));
        return;
    }
    Show_Page(2);
}

void TFBootSer::Btn_UpdateClick()
{
    // Checked before the command line is built, so a quoted path starts nothing.
    if (auto path = Path_Unfit_For_Command_Line(App.Master_Dir, App.Active_Conf_Dir)) {
        Show_Error_Message(this,
                           QStringLiteral("The update cannot be started: the path\n%1\ncontains a double "
                                          "quote (\"), which cannot be passed to the updater.\n"
                                          "Rename the configuration or the program folder.")
                               .arg(Q(*path)));
        return;
    }
    const std::string program = Serial_Updater_Program(App.Program_Dir);
    const std::string line = Build_Update_Command_Line(CB_Com->currentText().toStdString(), Options(),
                                                       App.Master_Dir, App.Active_Conf_Dir);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor stays up while Start_Program runs the updater.
    int error = Start_Program(program, line, 0);
    QApplication::restoreOverrideCursor();
    // On failure or success alike the dialog stays on page 2, so the update can be started again.
    if (error != 0)
        Show_Error_Message(this, QStringLiteral("The updater could not be started:\n%1\n%2.\n"
                                                "It must lie beside the configurator and be executable.")
                                     .arg(Q(program), QString::fromLocal8Bit(std::strerror(error))));
}

TBoot_Ser_Options TFBootSer::Options() const
{
    return {CB_Firmware->isChecked(), CB_Read_Firm->isChecked(), CB_Conf->isChecked(),
            CB_Read_Conf->isChecked()};
}

void TFBootSer::Show_Page(int page)
{
    page_ = page;
    // Any page other than 1 or 2 hides both sets. Cancel and Next are hidden on page 2, leaving
    // Update and the window's close button.
    for (QWidget *w :
         std::initializer_list<QWidget *>{L_Steps1, L_Steps2, L_Steps3, L_Steps4, L_Steps5, CB_Com,
                                          Btn_COM_List, Btn_Cancel, Btn_Next, L_Port_Info})
        w->setVisible(page == 1);
    for (QWidget *w : std::initializer_list<QWidget *>{L_Options, CB_Firmware, CB_Read_Firm, CB_Conf,
                                                       CB_Read_Conf, Btn_Update})
        w->setVisible(page == 2);
}

void TFBootSer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Mapped again by the window system (restored from minimised): the page stays.
    if (event->spontaneous())
        return;
    Center_On_Screen(this);
    // A fresh port list at each opening also refreshes the port information; then the wizard
    // starts again on page 1.
    update_ComPort();
    Show_Page(1);
}
