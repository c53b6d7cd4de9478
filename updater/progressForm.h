#pragma once
// Fprogress: follows a transfer of the service panel and can cancel it. Not
// modal; closes itself when the transfer completed or was cancelled, and
// stays open saying why when it failed.
#include <QWidget>

#include "TimeLeft.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class Link_Control;

class TFprogress : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int Tick_ms = 100;

    explicit TFprogress(QWidget *parent = nullptr);

    // Shows the window centred on the screen and follows link (not owned; it
    // outlives the window) with Timer1.
    void Start(Link_Control *link);

    QProgressBar *ProgressBar1;
    QLabel *L_Result;     // empty, or why the transfer failed
    QLabel *L_Time_Left;  // "1:12 left" while the transfer runs
    QPushButton *BitBtn1; // "Cancel"; "Close" once the transfer failed
    QTimer *Timer1;

    // Progress, and closing once the link is idle.
    void Timer1Timer();
    // Cancel: the link finishes the block under way and takes no further one.
    // After a failure it closes the window.
    void BitBtn1Click();
    bool Failed() const { return failed_; }

  protected:
    // FormClose: however the window closes, the transfer is stopped.
    void closeEvent(QCloseEvent *event) override;

  private:
    Link_Control *link_ = nullptr;
    Time_Left time_left_;
    bool failed_ = false;
};
