#include "provider/ScanCounter.h"

#include <limits>

namespace mt {

namespace {

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

} // namespace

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
    const Counts c = counts();
    return ScanProgress{std::move(stage), c.fileCount, c.folderCount, c.bytes};
}

} // namespace mt
