// Small helpers for tests that need the event loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>

#include <chrono>
#include <functional>

namespace mt::test {

// Processes events until `done()` is true or `timeout` passes; returns done().
inline bool spinUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Processes everything queued so far (one or more turns of the event loop).
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Processes what is queued, then deletes what deleteLater() queued (outside a
// running event loop Qt keeps such objects until one starts).
inline void runDeferredDeletes()
{
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace mt::test
