#pragma once
// The About window: name, product, software code, version and document code
// of the configurator, with a logo and the web address. Fixed English texts,
// so it has no Set_Lang. Created once by the main window, shown modally.
#include <QDialog>

class QLabel;
class QPushButton;

class TFAbout : public QDialog
{
    Q_OBJECT

  public:
    explicit TFAbout(QWidget *parent = nullptr);

    // Runs each time the window is shown: fills the four values.
    void FormShow();
    // Opens the home page; serves Label4 and Image2.
    void Label4Click();

    QLabel *Image2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *LbButton1 = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
