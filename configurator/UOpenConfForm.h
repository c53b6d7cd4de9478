#pragma once
// The Open Configuration dialog. Created once at program start and shown
// modally by the main window's Open_Project; Name_Conf keeps its value
// between showings.
#include "UFrameForm.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TFOpenConf : public QDialog
{
    Q_OBJECT

  public:
    explicit TFOpenConf(QWidget *parent = nullptr);

    // Applies the dialog's texts from the text table.
    void Set_Lang();

    // Fills SL with the configuration names of Projects_Dir.
    void Load_Existing_Configuration();
    // Index in SL of name without regard to letter case, or -1.
    int Search_Open_Conf(const std::string &name) const;

    // Runs each time the dialog is shown: lists the configurations and
    // preselects the open one (else the first).
    void FormShow();

    std::vector<std::string> SL;
    std::string Name_Conf;

    TDialog_Frame Frame;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *Btn_OK = nullptr;
    QPushButton *Btn_Cancel = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void Place_Controls();
};
