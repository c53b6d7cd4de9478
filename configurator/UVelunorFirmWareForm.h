#pragma once
// The configurator's main window: the software code, the open configuration,
// the three steps, the icon buttons, the version check timer and its link.
// Created once by the program start, before every dialog; it creates the
// dialogs after its own initialisation and keeps them until it is destroyed.
#include "UVersionCheck.h"

#include <QWidget>

#include <functional>
#include <string>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

class TFNew_Project;
class TFOpenConf;
class TFSoftOptions;
class TFAbout;
class TFParGen;
class TFBootSer;
class TFBoot;

class TFVelunorFirmWare : public QWidget
{
    Q_OBJECT

  public:
    // Runs the main window's initialisation on program_dir (the folder of the
    // running executable in the real program, a temporary folder in tests),
    // then creates the dialogs in their fixed order.
    explicit TFVelunorFirmWare(const std::string &program_dir, QWidget *parent = nullptr);

    // The one handler of the seven buttons.
    void Btn_Click(QAbstractButton *Sender);

    // Step 1: show the Create New / Open Configuration dialog and take the result.
    void Create_New_Project();
    void Open_Project();

    // Step 3: writes both configuration images, then opens the update dialog
    // of the configuration's device type. Errors are shown in a message box.
    void Update_Device();
    // Device type of the open configuration (1 when ParGen.xml is missing).
    // Throws File_Error when ParGen.xml cannot be parsed.
    int Read_type_Hardware();

    void Set_Lang();
    // Set_Lang of the main window and of the dialogs with texts of the table.
    void Change_Language();

    // Handler of Timer_Update: stops the timer and starts one version check
    // off the window's thread (none while one is under way); its answer, in
    // Version_Checked, shows or hides LL_Update and re-arms the timer.
    void Timer_UpdateTimer();
    // The answer of the timer's check: the link, then the next check in 2
    // hours while both flags are still on.
    void Version_Checked(bool newer);
    // Runs Timer_Update exactly when internet and update check are both on;
    // a running timer keeps its interval.
    void Switch_Update_Timer();

    void L_BrevantClick();
    void LL_UpdateClick(const QString &link);

    // Answers whether a newer version is published; runs on a thread of its
    // own. Empty (the default): the check against the web server, given up
    // when the window goes. Tests put a stand-in here.
    std::function<bool()> Version_Check;
    // The check that the timer and the Software Options dialog start.
    Version_Check_Function Version_Check_To_Run() const;

    // Controls, named as in the window's description.
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *LL_Update = nullptr;
    QToolButton *Btn_Info = nullptr;
    QToolButton *Btn_Opz = nullptr;
    QToolButton *Btn_Close = nullptr;
    QLabel *L_Begin = nullptr;
    QFrame *Shape2 = nullptr;
    QLabel *L_Name_Conf = nullptr;
    QLabel *L_Name_Conf_L2 = nullptr;
    QLabel *L_Step_1 = nullptr;
    QLabel *L_Step_2 = nullptr;
    QLabel *L_Step_3 = nullptr;
    QLabel *L_Step_4 = nullptr;
    QLabel *L_Step_5 = nullptr;
    QLabel *L_Step_6 = nullptr;
    QLabel *L_Step_7 = nullptr;
    QLabel *L_Step_8 = nullptr;
    QPushButton *Btn_New = nullptr;
    QPushButton *Btn_Open = nullptr;
    QPushButton *Btn_Prm_Gen = nullptr;
    QPushButton *Btn_CreateBin = nullptr;
    QLabel *L_Brevant = nullptr;
    QFrame *Shape1 = nullptr;
    QTimer *Timer_Update = nullptr;
    // Runs the timer's checks.
    TVersion_Checker *Version_Checker = nullptr;

    // The dialogs, created once after the main window's initialisation.
    TFNew_Project *FNew_Project = nullptr;
    TFOpenConf *FOpenConf = nullptr;
    TFSoftOptions *FSoftOptions = nullptr;
    TFAbout *FAbout = nullptr;
    TFParGen *FParGen = nullptr;
    TFBootSer *FBootSer = nullptr;
    TFBoot *FBoot = nullptr;

  protected:
    // Closing the window (close box or Btn_Close) saves the settings.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Build_Controls();
    void Create_Dialogs();
    void Show_Conf_Labels();
    // Warns when the program folder cannot be written (a read-only install).
    void Check_Program_Folder();
    // Save_Setting with its failure shown to the user; returns success.
    bool Save_Setting_Reported();
    bool centred_ = false;
};
