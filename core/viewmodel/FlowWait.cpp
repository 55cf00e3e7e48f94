/*
 * A timer and a cancellation callback share one latch, and whichever fires it first resumes the
 * waiting coroutine.
 */
#include "viewmodel/FlowWait.h"

#include "platform/AwaitableLatch.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace mt {

QCoro::Task<> pauseUnlessCancelled(std::chrono::milliseconds delay, CancellationToken token)
{
    MT_ASSERT_MAIN_THREAD();
    token.throwIfCancelled();
    const auto done = std::make_shared<AwaitableLatch>();
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), [done] { done->fire(); });
    {
        const CancellationRegistration registration = token.onCancel([done] { done->fire(); });
        co_await *done;
    }
    // The latch does not tell who fired it, so the token decides between returning and throwing.
    token.throwIfCancelled();
}

} // namespace mt
