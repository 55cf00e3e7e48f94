// The local walk's counter: readers that take no lock must still see the
// totals of a whole number of listings, never a half-written one.
#include "local/WalkCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace mt {
namespace {

TEST(WalkCounter, ReadersSeeWholeListingsWhileManyThreadsWrite)
{
    // Every listing adds files, folders and bytes in the ratio 1 : 2 : 3, so
    // any reading that mixes a listing's fields breaks the ratio.
    WalkCounter counter;
    constexpr int kWriters = 6;
    constexpr int kListings = 20000;
    std::atomic<bool> writing{true};
    std::atomic<int64_t> readings{0};
    std::atomic<int64_t> broken{0};
    std::atomic<int64_t> backwards{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            // Each reader keeps its own previous count, because the total it sees must never go
            // down from one reading to the next.
            int64_t last = 0;
            while (writing.load()) {
                const WalkCounter::Counts c = counter.counts();
                ++readings;
                // A reading of 5 files, 10 folders and 15 bytes is whole; 5, 10 and 12 would mean
                // that the bytes of a listing were missing.
                if (c.folderCount != 2 * c.fileCount || c.bytes != 3 * c.fileCount)
                    ++broken;
                if (c.fileCount < last)
                    ++backwards;
                last = c.fileCount;
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is copied, since the loop variable changes while the thread runs.
        writers.emplace_back([&, w] {
            for (int i = 0; i < kListings; ++i) {
                // The sizes cycle through 1 to 7, shifted for each writer: i = 5 and w = 3 give 1
                // + 8 % 7 = 2, so the listing adds 2, 4 and 6.
                const int64_t n = 1 + (i + w) % 7;
                counter.addListing(n, 2 * n, 3 * n);
            }
        });
    }
    for (std::thread &t : writers)
        t.join();
    // The readers are stopped only after the last writer has ended, so they read throughout the
    // writing.
    writing = false;
    for (std::thread &t : readers)
        t.join();

    // With no readings at all, the two zero checks below would prove nothing.
    EXPECT_GT(readings.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    // The expected total is summed again on one thread with the same formula, so a lost update
    // would show.
    int64_t files = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kListings; ++i)
            files += 1 + (i + w) % 7;
    const WalkCounter::Counts total = counter.counts();
    EXPECT_EQ(total.fileCount, files);
    EXPECT_EQ(total.folderCount, 2 * files);
    EXPECT_EQ(total.bytes, 3 * files);
    const ScanProgress p = counter.progress(ScanStage::listing(QStringLiteral("local:/")));
    EXPECT_EQ(p, (ScanProgress{ScanStage::listing(QStringLiteral("local:/")), files, 2 * files, 3 * files}));
}

TEST(WalkCounter, BytesOnTheirOwnAndTotalsSaturate)
{
    WalkCounter counter;
    counter.addListing(2, 1, 100);
    counter.addBytes(50);
    EXPECT_EQ(counter.counts(), (WalkCounter::Counts{2, 1, 150}));
    // Adding the maximum to 150 would overflow; the total has to stop at the maximum instead.
    counter.addBytes(std::numeric_limits<int64_t>::max());
    // Each field saturates by itself: the files reach the maximum, the bytes stay there, and the
    // folders keep their 1.
    counter.addListing(std::numeric_limits<int64_t>::max(), 0, 1);
    const WalkCounter::Counts c = counter.counts();
    EXPECT_EQ(c.bytes, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(c.fileCount, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(c.folderCount, 1);
}

} // namespace
} // namespace mt
