/*
 * Keeps three totals behind a sequence lock: a writer makes the sequence odd, changes the totals
 * and makes it even again, while a reader keeps its copy only if the sequence was even before and
 * the same afterwards. The mutex orders writers among themselves; readers never take it.
 */
#include "local/WalkCounter.h"

#include "platform/SaturatingMath.h"

#include <thread>

namespace mt {

void WalkCounter::addListing(int64_t files, int64_t folders, int64_t bytes)
{
    std::lock_guard lock(m_writeMutex);
    const uint64_t seq = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(seq + 1, std::memory_order_relaxed);
    // Keeps the odd sequence ahead of the new totals: a reader that picks up one of them then also
    // finds the sequence changed and retries.
    std::atomic_thread_fence(std::memory_order_release);
    m_files.store(saturatingAdd(m_files.load(std::memory_order_relaxed), files), std::memory_order_relaxed);
    m_folders.store(saturatingAdd(m_folders.load(std::memory_order_relaxed), folders), std::memory_order_relaxed);
    m_bytes.store(saturatingAdd(m_bytes.load(std::memory_order_relaxed), bytes), std::memory_order_relaxed);
    m_sequence.store(seq + 2, std::memory_order_release);
}

WalkCounter::Counts WalkCounter::counts() const
{
    for (;;) {
        const uint64_t before = m_sequence.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        Counts c;
        c.fileCount = m_files.load(std::memory_order_relaxed);
        c.folderCount = m_folders.load(std::memory_order_relaxed);
        c.bytes = m_bytes.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // If a listing went in meanwhile, 4 has become 5 or 6 and the copy is dropped.
        if (m_sequence.load(std::memory_order_relaxed) == before)
            return c;
    }
}

ScanProgress WalkCounter::progress(ScanStage stage) const
{
    const Counts c = counts();
    return ScanProgress{std::move(stage), c.fileCount, c.folderCount, c.bytes};
}

} // namespace mt
