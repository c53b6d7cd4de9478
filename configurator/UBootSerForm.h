#pragma once
// The serial update dialog: a two-page wizard that tells how to put the
// device into boot mode, takes the COM port and the four options, and runs
// the serial updater with them. Created once at program start and shown
// modally by the main window's Update_Device.
#include "UBootSer.h"
#include "UFrameForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

class TFBootSer : public QDialog
{
    Q_OBJECT

  public:
    explicit TFBootSer(QWidget *parent = nullptr);

    // Applies the dialog's texts from the text table.
    void Set_Lang();
    // Refills CB_Com from the ports present and selects the first one.
    void update_ComPort();

    void Btn_COM_ListClick();
    // Page 2 when a port is selected, else message 73.
    void Btn_NextClick();
    // Runs the updater with the chosen port and options and waits for it;
    // the dialog stays on page 2 afterwards.
    void Btn_UpdateClick();

    // The state of the four option boxes.
    TBoot_Ser_Options Options() const;
    // 1 or 2.
    int Page() const { return page_; }

    TDialog_Frame Frame;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *L_Steps1 = nullptr;
    QLabel *L_Steps2 = nullptr;
    QLabel *L_Steps3 = nullptr;
    QLabel *L_Steps4 = nullptr;
    QLabel *L_Steps5 = nullptr;
    QComboBox *CB_Com = nullptr;
    QToolButton *Btn_COM_List = nullptr;
    QLabel *L_Options = nullptr;
    QCheckBox *CB_Firmware = nullptr;
    QCheckBox *CB_Read_Firm = nullptr;
    QCheckBox *CB_Conf = nullptr;
    QCheckBox *CB_Read_Conf = nullptr;
    QPushButton *Btn_Cancel = nullptr;
    QPushButton *Btn_Next = nullptr;
    QPushButton *Btn_Update = nullptr;
    // Beside Next in the button bar: what is behind the selected port (the
    // whole text is the tooltip of CB_Com and of this label).
    QLabel *L_Port_Info = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Show_Page(int page);
    void Show_Port_Info();
    int page_ = 1;
};
