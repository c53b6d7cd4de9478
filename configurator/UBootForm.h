#pragma once
// The Ethernet update dialog: the device's address, what to update, an echo
// check of the address, then Netprog.xml and the Ethernet update tool.
// Created once at program start and shown modally by Update_Device.
#include "IcmpEcho.h"
#include "UFrameForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

class TFBoot : public QDialog
{
    Q_OBJECT

  public:
    explicit TFBoot(QWidget *parent = nullptr);

    // Applies the texts (also of the bands never shown) and refills the
    // option list with item 0 selected. Runs at each opening.
    void Set_Lang();
    // The address text of the four boxes.
    std::string Address() const;
    // Checks the address by echo, then writes Netprog.xml and runs Netprog.
    void Btn_UpdateClick();

    // 1: Ethernet mode, set by Update_Device before it shows the dialog.
    int Form_Type = 0;
    // Outcome of the latest echo: 0 none, 1 a reply with data, 2 no reply.
    int ping_res = 0;
    // The echo used by the address check; tests may choose its methods.
    Icmp_Echo Ping;

    TDialog_Frame Frame;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QWidget *P_IP_Address = nullptr;
    QLabel *L_IP_Address = nullptr;
    QLineEdit *E_IP1 = nullptr;
    QLineEdit *E_IP2 = nullptr;
    QLineEdit *E_IP3 = nullptr;
    QLineEdit *E_IP4 = nullptr;
    QWidget *P_Options = nullptr;
    QLabel *L_Update_Option = nullptr;
    QComboBox *CB_Update_Options = nullptr;
    QCheckBox *CB_Update_Option_Read_Back = nullptr;
    QPushButton *Btn_Cancel = nullptr;
    QPushButton *Btn_Update = nullptr;
    // Bands that exist but are never shown.
    QWidget *P_Eth_Search = nullptr;
    QLabel *L_Eth_Search = nullptr;
    QPushButton *Btn_Search = nullptr;
    QTableWidget *SG_Devices = nullptr;
    QCheckBox *CB_Find_All = nullptr;
    QWidget *P_Serial = nullptr;
    QLabel *L_Serial = nullptr;
    QComboBox *CB_Serial = nullptr;
    QToolButton *Btn_Serial_List = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    // The "." key in an address box moves on to the next box.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Build_Hidden_Bands();
};
