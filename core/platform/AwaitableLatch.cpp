/*
 * Collects the handles of suspended coroutines and hands them over, from fire() or the destructor,
 * to the main thread's event queue. The flag and the list change under one lock, so a waiter is
 * either in the list fire() takes or is told not to suspend.
 */
#include "platform/AwaitableLatch.h"

#include "platform/MainThread.h"

#include <utility>

namespace mt {

AwaitableLatch::~AwaitableLatch()
{
    // Nobody can add a waiter any more (they would need the latch), so no lock.
    resumeAll(std::move(m_waiters));
}

void AwaitableLatch::fire()
{
    std::vector<std::coroutine_handle<>> waiters;
    {
        std::lock_guard lock(m_mutex);
        if (m_fired)
            return;
        m_fired = true;
        // Emptying the member leaves the destructor nothing to resume a second time.
        waiters.swap(m_waiters);
    }
    resumeAll(std::move(waiters));
}

bool AwaitableLatch::isFired() const
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

bool AwaitableLatch::addWaiter(std::coroutine_handle<> waiter)
{
    std::lock_guard lock(m_mutex);
    if (m_fired)
        return false;
    m_waiters.push_back(waiter);
    return true;
}

void AwaitableLatch::resumeAll(std::vector<std::coroutine_handle<>> waiters)
{
    for (const std::coroutine_handle<> waiter : waiters)
        postToMainThread([waiter] { waiter.resume(); });
}

} // namespace mt
