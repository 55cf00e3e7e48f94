// The running counts of one local walk, with the rules of ScanCounter, counted
// one folder at a time: the walk adds a whole listing in one step instead of
// taking a lock once per entry (a million contended locks cost more than the
// rest of the walk). A progress report therefore never sees half a folder.
// Reports read the counts twice per folder from every worker, so reading takes
// no lock: a sequence number that is odd while a listing goes in tells a reader
// to look again.
//
//   WalkCounter counter;
//   counter.addListing(files, folders, bytes);     // any thread
//   ScanProgress p = counter.progress(ScanStage::listing(label));
//
// Every total saturates at the limits of int64 instead of wrapping.
#pragma once

#include "provider/ScanCounter.h"
#include "provider/ScanProgress.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace mt {

class WalkCounter {
public:
    using Counts = ScanCounter::Counts;

    // Adds one folder's listing; writers take turns.
    void addListing(int64_t files, int64_t folders, int64_t bytes);
    // Adds bytes without counting an item (a package's contents).
    void addBytes(int64_t bytes) { addListing(0, 0, bytes); }
    // A consistent reading: the totals after some whole number of listings.
    Counts counts() const;
    ScanProgress progress(ScanStage stage) const;

private:
    std::mutex m_writeMutex; // one listing goes in at a time
    std::atomic<uint64_t> m_sequence{0};
    std::atomic<int64_t> m_files{0};
    std::atomic<int64_t> m_folders{0};
    std::atomic<int64_t> m_bytes{0};
};

} // namespace mt
