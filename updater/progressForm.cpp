/*
 * Keeps the progress window in step with one transfer: Start resets the window and starts Timer1,
 * and each tick reads a snapshot of the link to set the bar and the time-left estimate. Once the
 * link is idle, the window closes itself if the request completed or was cancelled; otherwise it
 * stays open with the reason in red and the button turned to Close. closeEvent always stops the
 * transfer and drops the link, so a later tick only closes the window.
 */
#include "progressForm.h"

#include "LinkControl.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Qt::Window makes this a top-level window even when it has a parent.
TFprogress::TFprogress(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Progress");
    setFixedSize(300, 126);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(16, 12, 268, 22);
    L_Result = new QLabel(this);
    L_Result->setObjectName("L_Result");
    L_Result->setWordWrap(true);
    L_Result->setGeometry(16, 40, 268, 40);
    // The result label is red because it only ever shows why a transfer failed.
    QPalette pal = L_Result->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
    L_Result->setPalette(pal);
    L_Time_Left = new QLabel(this);
    L_Time_Left->setObjectName("L_Time_Left");
    L_Time_Left->setGeometry(164, 36, 120, 16);
    L_Time_Left->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    BitBtn1 = new QPushButton("Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(112, 86, 76, 28);
    Timer1 = new QTimer(this);
    Timer1->setInterval(Tick_ms);
    connect(Timer1, &QTimer::timeout, this, &TFprogress::Timer1Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &TFprogress::BitBtn1Click);
}

void TFprogress::Start(Link_Control *link)
{
    link_ = link;
    failed_ = false;
    setWindowTitle("Progress");
    L_Result->clear();
    BitBtn1->setText("Cancel");
    ProgressBar1->setValue(0);
    L_Time_Left->clear();
    L_Time_Left->show();
    // The estimate is measured from this Start, so a reused window does not count time from an
    // earlier transfer.
    time_left_.Start(std::chrono::steady_clock::now());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    Timer1->start();
}

void TFprogress::Timer1Timer()
{
    // After closeEvent has cleared link_, a tick that is still queued just stops the timer and
    // closes.
    if (!link_) {
        Timer1->stop();
        close();
        return;
    }
    Link_View v = link_->View();
    ProgressBar1->setValue(Transfer_Progress(v));
    // While a request runs, only the bar and the estimate change; an estimate that is not yet
    // available leaves the label empty.
    if (v.Link_State != LS_IDLE) {
        auto left = time_left_.Left(v, std::chrono::steady_clock::now());
        L_Time_Left->setText(left ? QString::fromStdString(Time_Left_Text(*left)) : QString());
        return;
    }
    L_Time_Left->setText(QString::fromStdString(Time_Left_Text(std::chrono::milliseconds(0))));
    Timer1->stop();
    Link_Result r = link_->Result();
    // Closing here also runs closeEvent, which calls Stop_Transfer on the link before link_ is
    // cleared.
    if (r.Completed() || r.end == Request_End::Cancelled) {
        close();
        return;
    }
    // A window that simply closed would look like a finished transfer.
    failed_ = true;
    L_Time_Left->hide();
    setWindowTitle("Progress - failed");
    std::string text = Failure_Summary(r);
    text[0] = 'F';
    L_Result->setText(QString::fromStdString(text));
    BitBtn1->setText("Close");
}

void TFprogress::BitBtn1Click()
{
    // After a failure the request has already ended, so the button only closes the window; before
    // that it asks the link to cancel.
    if (failed_)
        close();
    else if (link_)
        link_->Cancel();
}

void TFprogress::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    // However the window is closed (button, title bar, or a tick), the transfer is stopped as
    // Cancelled.
    if (link_)
        link_->Stop_Transfer(Request_End::Cancelled);
    link_ = nullptr;
    event->accept();
}
