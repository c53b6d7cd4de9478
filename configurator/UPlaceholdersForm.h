#pragma once
// Stand-ins for the dialogs that are not built yet, under their final class
// names so that the main window creates and shows them as it will show the
// real ones. Each one is removed from here when its real dialog lands.
#include <QDialog>

class QLabel;
class QPushButton;

// A dialog with one line of text, OK and Cancel.
class TPlaceholder_Dialog : public QDialog
{
    Q_OBJECT

  public:
    TPlaceholder_Dialog(QWidget *parent, const QString &object_name);

    QLabel *L_Text = nullptr;
    QPushButton *Btn_OK = nullptr;
    QPushButton *Btn_Cancel = nullptr;

  protected:
    void Set_Text(const QString &caption, const QString &text);
};

// Serial update route.
class TFBootSer : public TPlaceholder_Dialog
{
    Q_OBJECT

  public:
    explicit TFBootSer(QWidget *parent = nullptr);
    void Set_Lang();
};

// Ethernet update route; Form_Type 1 is its Ethernet mode.
class TFBoot : public TPlaceholder_Dialog
{
    Q_OBJECT

  public:
    explicit TFBoot(QWidget *parent = nullptr);
    void Set_Lang();
    int Form_Type = 0;

  protected:
    void showEvent(QShowEvent *event) override;
};
