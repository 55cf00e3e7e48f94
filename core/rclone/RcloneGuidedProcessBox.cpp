/*
 * Keeps at most one child process behind a mutex, so that it can be stopped from another thread. A
 * child leaves the box by being replaced, terminated or, once it has ended, released.
 */
#include "rclone/RcloneGuidedProcessBox.h"

#include "rclone/internal/RcloneChildProcess.h"

namespace mt {

RcloneGuidedProcessBox::~RcloneGuidedProcessBox()
{
    terminate();
}

void RcloneGuidedProcessBox::setActiveProcess(std::shared_ptr<internal::RcloneChildProcess> process)
{
    std::lock_guard lock(m_lock);
    std::shared_ptr<internal::RcloneChildProcess> previous = std::exchange(m_proc, std::move(process));
    // Setting the child that is already held must not stop it. The comparison uses `m_proc`
    // because `process` was emptied by the move.
    if (previous && previous != m_proc)
        previous->terminate();
}

void RcloneGuidedProcessBox::terminate()
{
    std::lock_guard lock(m_lock);
    if (!m_proc)
        return;
    m_proc->terminate();
    m_proc.reset();
}

bool RcloneGuidedProcessBox::terminateAndWait(std::chrono::milliseconds timeout)
{
    // The child is taken out under the lock but waited for outside it, so other calls on the box
    // are not blocked for the length of the timeout.
    std::shared_ptr<internal::RcloneChildProcess> held;
    {
        std::lock_guard lock(m_lock);
        held = std::exchange(m_proc, nullptr);
    }
    if (!held)
        return true;
    held->terminate();
    return held->waitForEnd(timeout);
}

void RcloneGuidedProcessBox::releaseIfHolding(const std::shared_ptr<internal::RcloneChildProcess> &process)
{
    std::lock_guard lock(m_lock);
    if (m_proc == process)
        m_proc.reset();
}

bool RcloneGuidedProcessBox::isHoldingProcess() const
{
    std::lock_guard lock(m_lock);
    return m_proc != nullptr;
}

qint64 RcloneGuidedProcessBox::heldProcessId() const
{
    std::lock_guard lock(m_lock);
    return m_proc ? m_proc->processId() : 0;
}

} // namespace mt
