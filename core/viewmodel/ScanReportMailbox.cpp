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
    Reports reports;
    if (m_hasProgress)
        reports.progress = m_progress;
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
