#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

namespace mt {

bool isMainThread()
{
    if (auto *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // No application yet: code running this early runs on the thread that will
    // create it.
    static const QThread *const first = QThread::currentThread();
    return QThread::currentThread() == first;
}

void postToMainThread(std::function<void()> work)
{
    auto *app = QCoreApplication::instance();
    Q_ASSERT_X(app, "postToMainThread", "needs a QCoreApplication");
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void postToThreadPool(std::function<void()> work, QThreadPool *pool)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    // Past the end of main the shared pool is gone; what is still handed to it
    // (an object freed by a static's destructor) is done right here.
    if (!pool) {
        work();
        return;
    }
    pool->start(std::move(work));
}

} // namespace mt
