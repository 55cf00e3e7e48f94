/*
 * Keeps a scan's totals under one mutex, so a listed row's item and bytes appear together to
 * readers on other threads.
 */
#include "provider/ScanCounter.h"
#include "platform/SaturatingMath.h"

#include <limits>

namespace mt {

void ScanCounter::addListingRow(bool isDirectory, int64_t rowBytes)
{
    std::lock_guard lock(m_mutex);
    int64_t &items = isDirectory ? m_counts.folderCount : m_counts.fileCount;
    items = saturatingAdd(items, 1);
    m_counts.bytes = saturatingAdd(m_counts.bytes, rowBytes);
}

void ScanCounter::addBytes(int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_counts.bytes = saturatingAdd(m_counts.bytes, bytes);
}

ScanCounter::Counts ScanCounter::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

ScanProgress ScanCounter::progress(ScanStage stage) const
{
    // Taken as one locked copy: separate fileCount(), folderCount() and bytes() calls could mix
    // totals from before and after another thread's row.
    const Counts c = counts();
    return ScanProgress{std::move(stage), c.fileCount, c.folderCount, c.bytes};
}

} // namespace mt
