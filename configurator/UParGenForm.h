#pragma once
// The Set Communication dialog: edits the ParGen.xml of the open configuration.
// Created once with the other windows and shown modally again and again; each
// showing reloads the file, OK validates and writes it. Geometry is absolute
// (pixels, see UParGenLayout.h); the four groups can be collapsed, and their
// state lasts for the program's run. Runs on the user-interface thread only.
#include "UParGen.h"
#include "UParGenLayout.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFParGen : public QDialog
{
    Q_OBJECT

  public:
    explicit TFParGen(QWidget *parent = nullptr);

    // FormShow, then the modal loop. When the file cannot be read the dialog
    // does not open: the reason is shown and the result is Rejected.
    int exec() override;

    void FormCreate();
    // Loads ParGen_File (defaults when missing) into the controls and lays
    // out the window. On a read or parse failure shows the reason, leaves the
    // controls untouched and returns false.
    bool FormShow();
    void Set_Lang();
    void Move_GroupBoxs();
    void RePosition_Objects_018();
    void Btn_GB_Collapse(QToolButton *sender);
    void Btn_GB_Expande(QToolButton *sender);
    void On_Change(QObject *sender);
    // Key handler of the twelve address edits; true when the key was consumed.
    bool KeyPress(QLineEdit *sender, QChar key);
    // Validation of OK; shows the message of the first bad part.
    bool Controllo_Dati();
    // Validates, writes ParGen_File and closes with OK. Stays open when the
    // data are invalid or the file cannot be written (the reason is shown).
    void Btn_OKClick();

    // The controls' values as a record (-1 for a list without selection).
    Par_Gen Read_Controls() const;
    void Put_Controls(const Par_Gen &par);

    QWidget *P_Title;
    QLabel *L_SW_Code, *L_SW_Desc;
    QGroupBox *GB_Select_Device, *GB_Serial, *GB_MBus_Slave, *GB_Ethernet;
    QComboBox *CB_Select_Device;
    QLabel *L_Ser_Baud, *L_Ser_Par;
    QComboBox *CB_Baud_Serial, *CB_Parity_Serial;
    QLabel *L_MBusSlave_Baud, *L_MBusSlave_Parity;
    QComboBox *CB_Baud_MBusSlave, *CB_Parity_MBusSlave;
    QLabel *L_Eth_IP, *L_Eth_SM;
    QLineEdit *E_ETH_IP1, *E_ETH_IP2, *E_ETH_IP3, *E_ETH_IP4;
    QLineEdit *E_ETH_SM1, *E_ETH_SM2, *E_ETH_SM3, *E_ETH_SM4;
    QCheckBox *CB_ETH_EN_GAT;
    QLineEdit *E_ETH_GAT1, *E_ETH_GAT2, *E_ETH_GAT3, *E_ETH_GAT4;
    QToolButton *Btn_Select_Device_Collapse, *Btn_Select_Device_Expande;
    QToolButton *Btn_Serial_Collapse, *Btn_Serial_Expande;
    QToolButton *Btn_MBus_Slave_Collapse, *Btn_MBus_Slave_Expande;
    QToolButton *Btn_Ethernet_Collapse, *Btn_Ethernet_Expande;
    QPushButton *Btn_OK, *Btn_Cancel;

    // True while the group is expanded; set once at creation, then changed only
    // by the collapse and expand buttons.
    bool GB_Select_Device_Visible = true;
    bool GB_Serial_Visible = true;
    bool GB_MBus_Slave_Visible = true;
    bool GB_Ethernet_Visible = true;

    // The twelve address edits in the order of the "." chain.
    std::array<QLineEdit *, 12> Eth_Edits() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    struct Group {
        QGroupBox *box;
        QToolButton *collapse;
        QToolButton *expand;
        bool TFParGen::*flag;
        std::array<QWidget *, 2> hidden_when_collapsed; // second may be null
        QWidget *last_row;                              // its bottom sets the expanded height
    };
    std::array<Group, ParGen_Group_Count> Groups() const;
    void Build_Controls();
    // Error box (Show_Error_Message) over the dialog, or over the main
    // window while the dialog is not shown.
    void Show_Message(const QString &text);
    void Collapse_Expand_Creation();
};
