// The per-scan counter fed from several threads at once.
#include "provider/ScanCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

using mt::ScanCounter;

TEST(ScanCounter, CountsRowsAndBytes)
{
    // Listing rows count as a file or a folder and also add their size, while addBytes touches the
    // byte total alone. Two files and one folder therefore give 100 + 0 + 4096 + 7 = 4203 bytes.
    ScanCounter counter;
    EXPECT_EQ(counter.counts(), (ScanCounter::Counts{0, 0, 0}));
    counter.addListingRow(false, 100);
    counter.addListingRow(false, 0);
    counter.addListingRow(true, 4096);
    counter.addBytes(7);
    EXPECT_EQ(counter.counts(), (ScanCounter::Counts{2, 1, 4203}));

    const mt::ScanProgress progress = counter.progress(mt::ScanStage::listing(QStringLiteral("photos")));
    EXPECT_EQ(progress, (mt::ScanProgress{mt::ScanStage::listing(QStringLiteral("photos")), 2, 1, 4203}));
    // Files and folders together: 2 + 1.
    EXPECT_EQ(progress.itemsScanned(), 3);
}

TEST(ScanCounter, AdditionsSaturate)
{
    ScanCounter counter;
    counter.addBytes(std::numeric_limits<int64_t>::max());
    // The total already sits at the maximum, so one more byte must leave it there instead of
    // wrapping to a negative number.
    counter.addListingRow(false, 1);
    EXPECT_EQ(counter.bytes(), std::numeric_limits<int64_t>::max());
    // The first call brings the total from the maximum to -1, the second would pass the lower
    // bound and stops at it, and the third stays there.
    counter.addBytes(std::numeric_limits<int64_t>::min());
    counter.addBytes(std::numeric_limits<int64_t>::min());
    counter.addBytes(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(counter.bytes(), std::numeric_limits<int64_t>::min());
}

TEST(ScanCounter, ConcurrentUpdatesAreAllCountedAndReadsAreConsistent)
{
    ScanCounter counter;
    constexpr int kThreads = 8;
    constexpr int kRows = 20'000;
    std::atomic<bool> done{false};
    std::atomic<int> inconsistent{0};

    // Every row adds one item and exactly its own byte, so any consistent
    // reading has bytes == files + folders.
    std::thread reader([&] {
        while (!done.load()) {
            const ScanCounter::Counts c = counter.counts();
            if (c.bytes != c.fileCount + c.folderCount)
                inconsistent.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&counter, t] {
            // Each thread covers 20'000 consecutive values of i + t, so exactly 5'000 are
            // multiples of 4 whatever t is: 40'000 folders, 120'000 files and 160'000 bytes over
            // the eight threads.
            for (int i = 0; i < kRows; ++i)
                counter.addListingRow((i + t) % 4 == 0, 1);
        });
    }
    for (std::thread &w : writers)
        w.join();
    // Set only after the writers are joined, so the reader can keep checking for as long as rows
    // arrive.
    done = true;
    reader.join();

    const ScanCounter::Counts c = counter.counts();
    EXPECT_EQ(c.folderCount, kThreads * kRows / 4);
    EXPECT_EQ(c.fileCount, kThreads * kRows - kThreads * kRows / 4);
    EXPECT_EQ(c.bytes, int64_t(kThreads) * kRows);
    EXPECT_EQ(inconsistent.load(), 0);
}

} // namespace
