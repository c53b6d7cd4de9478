#pragma once
// The Create New Configuration dialog. Created once at program start and
// shown modally by the main window's Create_New_Project.
#include "UFrameForm.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFNew_Project : public QDialog
{
    Q_OBJECT

  public:
    explicit TFNew_Project(QWidget *parent = nullptr);

    // Applies the dialog's texts from the text table.
    void Set_Lang();

    // Creates the configuration named in E_New_Proj; closes the dialog with
    // OK on success, else shows message 32, 31 or 30 and stays open with the
    // name kept. Also run by Enter in E_New_Proj.
    void Btn_OKClick();

    TDialog_Frame Frame;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *E_New_Proj = nullptr;
    QPushButton *Btn_OK = nullptr;
    QPushButton *Btn_Cancel = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
};
