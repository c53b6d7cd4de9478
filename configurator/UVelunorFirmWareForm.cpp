/*
 * Builds and drives the configurator's main window. The constructor lays out the controls, applies
 * the start-up result, fills the texts and only then creates the dialogs that the buttons open
 * later. Btn_Click routes every button, and the configuration steps go through the window-free
 * functions of UVelunorFirmWare before the two configuration labels are refreshed. Timer_Update
 * and Version_Checker form a loop: a timeout starts a check, and its answer shows or hides the
 * update link and re-arms the timer.
 */
#include "UVelunorFirmWareForm.h"

#include "AtomicFile.h"
#include "GuardedApplication.h"
#include "UAboutForm.h"
#include "UBootForm.h"
#include "UBootSerForm.h"
#include "UFrameForm.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UNew_ProjectForm.h"
#include "UOpenConf.h"
#include "UOpenConfForm.h"
#include "UParGenForm.h"
#include "USoftOptions.h"
#include "USoftOptionsForm.h"
#include "UVelunorFirmWare.h"
#include "UWebLinkForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace
{

constexpr int Client_Width = 694;
constexpr int CreateBin_Top = 200;
// The window ends 152 pixels below Btn_CreateBin's top, 352 in all, with the separator Shape1 at
// 251.
constexpr int Client_Height = CreateBin_Top + 152;
// The first check comes one minute after the timer starts; each later one comes two hours after
// the previous answer.
constexpr int First_Check_Interval_Ms = 60000;
constexpr int Later_Check_Interval_Ms = 7200000;
constexpr int Icon_Button_Size = 50;
constexpr int Icon_Size = 36;

// Icon buttons sit 58 pixels apart at 516, 574 and 632, so the last one ends at 682, inside the
// 694-pixel width.
QToolButton *Make_Icon_Button(QWidget *parent, int left, Icon_Kind kind)
{
    auto *b = new QToolButton(parent);
    b->setGeometry(left, 8, Icon_Button_Size, Icon_Button_Size);
    b->setIcon(Draw_Icon(kind, Icon_Size));
    b->setIconSize(QSize(Icon_Size, Icon_Size));
    b->setAutoRaise(true); // lights up under the mouse
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Every step button is 170 by 36; Btn_Open at 258 leaves 8 pixels after Btn_New, which ends at
// 250.
QPushButton *Make_Step_Button(QWidget *parent, int left, int top, QStyle::StandardPixmap icon)
{
    auto *b = new QPushButton(parent);
    b->setGeometry(left, top, 170, 36);
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

} // namespace

TFVelunorFirmWare::TFVelunorFirmWare(const std::string &program_dir, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FVelunorFirmWare");

    // Step 2 (the layout); Start_Up runs steps 1 and 3 to 13 without windows.
    Build_Controls();
    // Timer_Update exists only once Build_Controls has run, so the start-up result is applied to
    // it here.
    TStart_Result start = Start_Up(program_dir);
    if (start.Timer_Update_Enabled)
        Timer_Update->start();
    setWindowTitle(Q(App.App_Title));
    Set_Label_Text(L_SW_Code, Q(App.App_SW_Code));
    Set_Label_Text(L_SW_Desc, Q(App.App_SW_Desc));
    Show_Conf_Labels();
    Set_Lang();

    Create_Dialogs();
}

void TFVelunorFirmWare::Build_Controls()
{
    Apply_Form_Font(this);
    setFixedSize(Client_Width, Client_Height);

    L_SW_Code = Make_Label(this, 16, 8, Label_Look::Title);
    L_SW_Desc = Make_Label(this, 16, 42, Label_Look::Bold_Grey);

    LL_Update = new QLabel(this);
    LL_Update->move(208, 19);
    LL_Update->setTextFormat(Qt::RichText);
    // Link clicks reach LL_UpdateClick through linkActivated instead of Qt opening them, so every
    // address goes through Open_Web_Link.
    LL_Update->setOpenExternalLinks(false);
    LL_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LL_Update->hide();
    connect(LL_Update, &QLabel::linkActivated, this, &TFVelunorFirmWare::LL_UpdateClick);

    Btn_Info = Make_Icon_Button(this, 516, Icon_Kind::Information);
    Btn_Opz = Make_Icon_Button(this, 574, Icon_Kind::Options);
    Btn_Close = Make_Icon_Button(this, 632, Icon_Kind::Close);

    L_Begin = Make_Label(this, 16, 84, Label_Look::Bold_Grey);
    Shape2 = new QFrame(this);
    Shape2->setGeometry(80, 70, 348, 36);
    Shape2->setStyleSheet("QFrame { border: 1px solid silver; background: transparent; }");
    L_Name_Conf = Make_Label(this, 87, 75, Label_Look::Grey);
    L_Name_Conf_L2 = Make_Label(this, 87, 88, Label_Look::Grey);

    L_Step_1 = Make_Label(this, 16, 128, Label_Look::Bold_Grey);
    Btn_New = Make_Step_Button(this, 80, 112, QStyle::SP_FileIcon);
    Btn_Open = Make_Step_Button(this, 258, 112, QStyle::SP_DirOpenIcon);
    L_Step_2 = Make_Label(this, 16, 172, Label_Look::Bold_Grey);
    Btn_Prm_Gen = Make_Step_Button(this, 80, 156, QStyle::SP_FileDialogDetailedView);
    L_Step_3 = Make_Label(this, 16, 216, Label_Look::Bold_Grey);
    Btn_CreateBin = Make_Step_Button(this, 80, CreateBin_Top, QStyle::SP_ArrowDown);

    // Fitted to the 125 pixels between x 565 and 4 pixels before the right edge; the event filter
    // turns a left click on it into L_BrevantClick.
    L_Brevant = Make_Label(this, 565, L_Step_3->y(), Label_Look::Bold_Grey, Q(Web_Server_Host()));
    L_Brevant->setCursor(Qt::PointingHandCursor);
    Fit_Label_To_Width(L_Brevant, Client_Width - L_Brevant->x() - 4);
    L_Brevant->installEventFilter(this);

    // Further steps exist for the texts but are not shown.
    int top = 260;
    // Tops 260, 304, 348, 392 and 436, 44 pixels apart; Set_Lang still fills these labels, so they
    // must exist.
    for (QLabel **step : {&L_Step_4, &L_Step_5, &L_Step_6, &L_Step_7, &L_Step_8}) {
        *step = Make_Label(this, 16, top, Label_Look::Bold_Grey);
        (*step)->hide();
        top += 44;
    }

    Shape1 = new QFrame(this);
    Shape1->setGeometry(10, CreateBin_Top + 51, 674, 1);
    Shape1->setStyleSheet("QFrame { background: silver; border: none; }");

    Timer_Update = new QTimer(this);
    Timer_Update->setInterval(First_Check_Interval_Ms);
    connect(Timer_Update, &QTimer::timeout, this, &TFVelunorFirmWare::Timer_UpdateTimer);
    Version_Checker = new TVersion_Checker(this);
    // Checked comes back on this object's thread through a queued call, so Version_Checked may
    // touch widgets.
    connect(Version_Checker, &TVersion_Checker::Checked, this, &TFVelunorFirmWare::Version_Checked);

    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{Btn_New, Btn_Open, Btn_Close, Btn_Info,
                                                                       Btn_Opz, Btn_Prm_Gen, Btn_CreateBin})
        connect(b, &QAbstractButton::clicked, this, [this, b] { Btn_Click(b); });
}

void TFVelunorFirmWare::Create_Dialogs()
{
    FNew_Project = new TFNew_Project(this);
    FOpenConf = new TFOpenConf(this);
    FSoftOptions = new TFSoftOptions(this);
    FAbout = new TFAbout(this);
    FParGen = new TFParGen(this);
    FBootSer = new TFBootSer(this);
    FBoot = new TFBoot(this);
}

void TFVelunorFirmWare::Btn_Click(QAbstractButton *Sender)
{
    // The first five buttons work without a configuration; because the tests run in this order,
    // Btn_Prm_Gen and Btn_CreateBin reach their actions only when Active_Conf_Dir is set, and
    // otherwise show text 21.
    if (Sender == Btn_New) {
        Create_New_Project();
    } else if (Sender == Btn_Open) {
        Open_Project();
    } else if (Sender == Btn_Close) {
        close();
    } else if (Sender == Btn_Info) {
        FAbout->exec();
    } else if (Sender == Btn_Opz) {
        if (FSoftOptions->exec() == QDialog::Accepted) {
            // Settings are saved before the timer follows the new options; a failed save is
            // reported, and the timer is switched all the same.
            Save_Setting_Reported();
            Switch_Update_Timer();
        }
    } else if (App.Active_Conf_Dir.empty()) {
        Show_Error_Message(this, Q(Lang_Text(21)));
    } else if (Sender == Btn_Prm_Gen) {
        FParGen->exec();
    } else if (Sender == Btn_CreateBin) {
        Update_Device();
    }
}

void TFVelunorFirmWare::Create_New_Project()
{
    if (FNew_Project->exec() == QDialog::Accepted)
        Show_Conf_Labels();
}

void TFVelunorFirmWare::Open_Project()
{
    if (FOpenConf->exec() != QDialog::Accepted)
        return;
    Open_Configuration(FOpenConf->Name_Conf);
    Show_Conf_Labels();
}

void TFVelunorFirmWare::Update_Device()
{
    int device_type = 0;
    try {
        Write_Configuration_Images();
        FBoot->Form_Type = 1;
        // Read after the images are written, so a parse error here also leaves both update dialogs
        // closed.
        device_type = Read_type_Hardware();
    } catch (...) {
        // Nothing is started with images that could not be built or written.
        Show_Error_Message(this, Failure_Text(std::current_exception()));
        return;
    }
    // Example: Device_Type 1 opens FBoot, while 0, 2 or an absent element opens FBootSer.
    if (Route_Of_Device_Type(device_type) == Update_Route::Ethernet)
        FBoot->exec();
    else
        FBootSer->exec();
}

int TFVelunorFirmWare::Read_type_Hardware()
{
    return ::Read_type_Hardware(App.ParGen_File);
}

void TFVelunorFirmWare::Set_Lang()
{
    Set_Label_Text(L_Begin, Q(Lang_Text(0)));
    QLabel *steps[] = {L_Step_1, L_Step_2, L_Step_3, L_Step_4, L_Step_5, L_Step_6, L_Step_7, L_Step_8};
    // L_Step_1 to L_Step_8 take texts 1 to 8; L_Begin takes text 0.
    for (int i = 0; i < 8; ++i)
        Set_Label_Text(steps[i], Q(Lang_Text(i + 1)));
    Btn_Info->setToolTip(Q(Lang_Text(12)));
    Btn_Opz->setToolTip(Q(Lang_Text(13)));
    Btn_Close->setToolTip(Q(Lang_Text(14)));
    Btn_New->setText(Q(Lang_Text(15)));
    Btn_Open->setText(Q(Lang_Text(16)));
    Btn_Prm_Gen->setText(Q(Lang_Text(20)));
    Btn_CreateBin->setText(Q(Lang_Text(17)));
}

void TFVelunorFirmWare::Change_Language()
{
    Set_Lang();
    FBootSer->Set_Lang();
    FNew_Project->Set_Lang();
    FOpenConf->Set_Lang();
    FParGen->Set_Lang();
    FSoftOptions->Set_Lang();
}

void TFVelunorFirmWare::Timer_UpdateTimer()
{
    // Stopped first so that no second timeout starts a check while this one runs.
    Timer_Update->stop();
    // A check still under way re-arms the timer when it answers.
    Version_Checker->Start(Version_Check_To_Run());
}

Version_Check_Function TFVelunorFirmWare::Version_Check_To_Run() const
{
    // An empty Version_Check selects the real check, which gives up when abandoned.
    if (!Version_Check)
        return &Check_Version_Abandonable;
    // Version_Check is copied into the lambda, so a running check keeps the function it started
    // with; this form ignores the abandon flag.
    return [check = Version_Check](const std::atomic<bool> &) { return check(); };
}

void TFVelunorFirmWare::Version_Checked(bool newer)
{
    if (newer) {
        Set_Label_Text(LL_Update, Link_Html(Q(Download_Page_Url()), Q(Lang_Text(19))));
        LL_Update->show();
    } else {
        LL_Update->hide();
    }
    // From the first answer on, the interval is two hours, whether or not a newer version was
    // found.
    Timer_Update->setInterval(Later_Check_Interval_Ms);
    // Options may have switched the check off while it was under way.
    if (Version_Timer_Wanted())
        Timer_Update->start();
}

void TFVelunorFirmWare::Switch_Update_Timer()
{
    // QTimer::start restarts a running countdown, so an active timer is left alone and keeps its
    // remaining time.
    if (!Version_Timer_Wanted())
        Timer_Update->stop();
    else if (!Timer_Update->isActive())
        Timer_Update->start();
}

void TFVelunorFirmWare::L_BrevantClick()
{
    Open_Web_Link(QUrl(Q(Home_Page_Url())));
}

void TFVelunorFirmWare::LL_UpdateClick(const QString &link)
{
    Open_Web_Link(QUrl(link));
}

void TFVelunorFirmWare::Show_Conf_Labels()
{
    Conf_Label_Texts texts = Current_Conf_Label_Texts();
    Set_Label_Text(L_Name_Conf, Q(texts.Name_Conf));
    Set_Label_Text(L_Name_Conf_L2, Q(texts.Name_Conf_L2));
}

bool TFVelunorFirmWare::Save_Setting_Reported()
{
    try {
        Save_Setting();
        return true;
    } catch (const File_Error &e) {
        // Only File_Error is reported here; any other exception leaves this function.
        Show_Error_Message(this, QStringLiteral("The program settings could not be saved.\n") + Q(e.what()));
        return false;
    }
}

void TFVelunorFirmWare::closeEvent(QCloseEvent *event)
{
    // The window closes even when the settings could not be written: the
    // user has been told, and keeping the program open would not help.
    Save_Setting_Reported();
    event->accept();
}

void TFVelunorFirmWare::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // centred_ limits the centring and the folder check to the first show; a window shown again
    // keeps its place.
    if (!centred_) {
        Center_On_Screen(this);
        centred_ = true;
        // Told once the window is on the screen, so the message stands over it.
        QTimer::singleShot(0, this, &TFVelunorFirmWare::Check_Program_Folder);
    }
}

void TFVelunorFirmWare::Check_Program_Folder()
{
    std::optional<std::string> problem = Program_Folder_Problem(App.Program_Dir);
    if (!problem)
        return;
    const QString dir = Q(App.Program_Dir);
    // Both occurrences of %1 take dir, and %2 takes the system's reason.
    Show_Warning_Message(this, QStringLiteral("The program folder %1 cannot be written (%2).\n"
                                              "Configurations and settings cannot be saved there.\n\n"
                                              "Copy the program folder to a place of your own and start the "
                                              "configurator from the copy, for example:\n"
                                              "cp -r %1 ~/gw40915\n~/gw40915/Velunor_MBus_Slave_Serial\n"
                                              "or ask your administrator for write access to the folder.")
                                   .arg(dir, Q(*problem)));
}

bool TFVelunorFirmWare::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release, and only while the pointer is still over the label, so a press dragged
    // off it opens nothing.
    if (watched == L_Brevant && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        L_Brevant->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        L_BrevantClick();
        // Returning true consumes the click; every other event goes on to the default filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
