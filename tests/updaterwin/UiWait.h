#pragma once
// Bounded waits for window tests: the event loop runs while waiting.
#include "Deadline.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <functional>

// Runs events until condition holds; false when timeout passed first.
inline bool Wait_Until(const std::function<bool()> &condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    Deadline d(timeout);
    while (!condition()) {
        if (d.expired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs events for a while.
inline void Run_Events_For(std::chrono::milliseconds time)
{
    Deadline d(time);
    while (!d.expired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}
