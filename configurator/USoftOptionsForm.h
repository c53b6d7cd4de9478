#pragma once
// The Software Options dialog: the language pages and the connection options.
// Created once by the main window and shown modally again and again; each
// showing starts from the stored settings. A chosen language applies at once
// to every window; the settings change only with OK. User-interface thread.
#include "UFrameForm.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TFVelunorFirmWare;
class TVersion_Checker;

class TFSoftOptions : public QDialog
{
    Q_OBJECT

  public:
    // main: the main window, parent of the dialog; its Change_Language and
    // Version_Check are used.
    explicit TFSoftOptions(TFVelunorFirmWare *main);

    void Set_Lang();
    // Runs each time the dialog is shown: starts from the stored settings on
    // the language page.
    void FormShow();
    void Create_Lang_List();
    void Update_Lang_Page(int Num_Page);
    // Serves Btn_Next and Btn_Prev.
    void Btn_NextClick(QAbstractButton *Sender);
    // Slot n (1 to 6) of the page shown: asks, then loads that language and
    // has every window apply it; Language_Name stays until OK.
    void LangClick(int slot);
    void Update_CheckBox();
    // Starts a version check off the window's thread; its answer shows in
    // LL_Check_Update. A click while one is under way does nothing.
    void Btn_Check_UpdateClick();
    void LL_Check_UpdateLinkClick(const QString &link);
    // Stores the language and both connection options, closes with OK.
    void Btn_OKClick();

    int Show_Page = 1;
    std::vector<std::string> SL_Languages;
    std::string Language_In_Use;

    TDialog_Frame Frame;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QTabWidget *PC_Options = nullptr;
    QWidget *TS_Language = nullptr;
    QWidget *TS_Con_Options = nullptr;
    QLabel *L_Sel_Lang = nullptr;
    std::array<QLabel *, 6> I_L{}; // I_L1 .. I_L6: the flags
    std::array<QLabel *, 6> L_L{}; // L_L1 .. L_L6: the names
    QPushButton *Btn_Prev = nullptr;
    QLabel *L_Page_Lang = nullptr;
    QPushButton *Btn_Next = nullptr;
    QCheckBox *CB_En_Con = nullptr;
    QCheckBox *CB_Update = nullptr;
    QPushButton *Btn_Check_Update = nullptr;
    QLabel *LL_Check_Update = nullptr;
    QPushButton *Btn_OK = nullptr;
    QPushButton *Btn_Cancel = nullptr;
    // Runs the checks of Btn_Check_Update.
    TVersion_Checker *Checker = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    // Every way of closing drops the answer of a check still under way, so
    // it cannot appear in the next showing.
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Build_Language_Page();
    void Build_Connection_Page();
    void Show_Check_Result(bool newer);
    TFVelunorFirmWare *main_;
};
