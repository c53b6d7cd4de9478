/*
 * Swallows input events and close requests sent by the window system for the whole application,
 * from construction to destruction; a close() made by the program itself is not spontaneous and
 * still goes through.
 */
#include "InputBlocker.h"

#include <QCoreApplication>
#include <QEvent>

Input_Blocker::Input_Blocker()
{
    QCoreApplication::instance()->installEventFilter(this);
}

Input_Blocker::~Input_Blocker()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool Input_Blocker::eventFilter(QObject *, QEvent *event)
{
    return event->isInputEvent() || (event->type() == QEvent::Close && event->spontaneous());
}
