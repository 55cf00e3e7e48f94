#include "viewmodel/ScanReportMailbox.h"

#include <utility>

namespace mt {

ScanReportMailbox::ScanReportMailbox(WakeUp wake) : m_wake(std::move(wake)) {}

void ScanReportMailbox::postProgress(const ScanProgress &progress)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_progress = progress;
        m_hasProgress = true;
        wake = !std::exchange(m_wakePending, true);
    }
    if (wake)
        m_wake(shared_from_this());
}

void ScanReportMailbox::postLiveRoot(const FileNodePtr &root)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_liveRoot = root;
        wake = !std::exchange(m_wakePending, true);
    }
    if (wake)
        m_wake(shared_from_this());
}

ScanReportMailbox::Reports ScanReportMailbox::take()
{
    std::lock_guard lock(m_mutex);
    return takeLocked();
}

std::optional<ScanReportMailbox::Reports> ScanReportMailbox::tryTake()
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return takeLocked();
}

ScanReportMailbox::Reports ScanReportMailbox::takeLocked()
{
    Reports reports;
    if (m_hasProgress) {
        reports.progress = m_progress;
        // The taker gets texts of its own: the stored ones were made on a
        // reporting thread, and the taker (the main thread) would otherwise
        // free them once a later report replaced them here. Freeing memory a
        // worker allocated waits for that worker's allocator lock, which a
        // worker the system has paused can hold for tens of milliseconds.
        const QString &path = m_progress.stage.path;
        reports.progress->stage.path = QString(path.constData(), path.size());
    }
    m_hasProgress = false;
    reports.liveRoot = std::move(m_liveRoot);
    m_liveRoot.reset();
    m_wakePending = false;
    return reports;
}

void ScanReportMailbox::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

} // namespace mt
