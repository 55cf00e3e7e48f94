// The running counts of one scan: files, folders and bytes. Both scanners feed
// it from whatever thread lists a folder (the local walker from several at once)
// and read it for every progress report.
//
//   ScanCounter counter;                                // all zero
//   counter.addListingRow(entry.isDir, entry.size);     // any thread
//   request.progress(counter.progress(ScanStage::listing(label)));
//
// Additions saturate at the 64-bit limits instead of overflowing.
#pragma once

#include "provider/ScanProgress.h"

#include <cstdint>
#include <mutex>

namespace mt {

class ScanCounter {
public:
    // One consistent reading of all three counts.
    struct Counts {
        int64_t fileCount = 0;
        int64_t folderCount = 0;
        int64_t bytes = 0;
        bool operator==(const Counts &) const = default;
    };

    ScanCounter() = default;
    ScanCounter(const ScanCounter &) = delete;
    ScanCounter &operator=(const ScanCounter &) = delete;

    // Counts one listed entry as a folder or a file and adds its bytes.
    void addListingRow(bool isDirectory, int64_t rowBytes);
    // Adds bytes without counting an item (contents of packages).
    void addBytes(int64_t bytes);

    Counts counts() const;
    int64_t fileCount() const { return counts().fileCount; }
    int64_t folderCount() const { return counts().folderCount; }
    int64_t bytes() const { return counts().bytes; }

    // A progress report of the given stage with the current counts.
    ScanProgress progress(ScanStage stage) const;

private:
    mutable std::mutex m_mutex;
    Counts m_counts;
};

} // namespace mt
