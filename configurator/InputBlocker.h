#pragma once
// While one of these lives, the application drops the user's input (mouse,
// keys, a window's close box) instead of delivering it, so windows can keep
// painting through a wait without a click made meanwhile being acted on later
// (a second update, say). Needs the application object; main thread only.
#include <QObject>

class Input_Blocker : public QObject
{
  public:
    Input_Blocker();
    ~Input_Blocker() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
