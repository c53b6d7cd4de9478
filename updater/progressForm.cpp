#include "progressForm.h"

#include "LinkControl.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TFprogress::TFprogress(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Progress");
    setFixedSize(300, 90);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(16, 12, 268, 22);
    BitBtn1 = new QPushButton("Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(112, 48, 76, 28);
    Timer1 = new QTimer(this);
    Timer1->setInterval(Tick_ms);
    connect(Timer1, &QTimer::timeout, this, &TFprogress::Timer1Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &TFprogress::BitBtn1Click);
}

void TFprogress::Start(Link_Control *link)
{
    link_ = link;
    ProgressBar1->setValue(0);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    Timer1->start();
}

void TFprogress::Timer1Timer()
{
    if (!link_) {
        Timer1->stop();
        close();
        return;
    }
    Link_View v = link_->View();
    ProgressBar1->setValue(Transfer_Progress(v));
    if (v.Link_State == Link_Control::Idle) {
        Timer1->stop();
        close();
    }
}

void TFprogress::BitBtn1Click()
{
    if (link_)
        link_->Cancel();
}

void TFprogress::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    if (link_)
        link_->Stop_Transfer();
    link_ = nullptr;
    event->accept();
}
