// The pure rules under the view model: cache stems and scan roots, the decode
// progress throttle, the projection of a pane onto the selection, and the
// mailbox that coalesces scan reports.
#include "viewmodel/DecodeProgressThrottle.h"
#include "viewmodel/PaneProjection.h"
#include "viewmodel/ScanReportMailbox.h"
#include "viewmodel/ScanRoots.h"

#include "ViewModelTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mt {
namespace {

using ::testing::ElementsAre;

// The stem is the remote, then "_" and the scan path without its leading slash and with each inner
// slash written as "__": local with /Volumes/Data gives local_Volumes__Data. An empty path or "/"
// adds nothing. Whether the path counts depends on the type and not on the remote's name: blob of
// type azureblob keeps its box, while dropbox drops "whatever".
TEST(ScanRoots, CacheStemOfEachKindOfLoad)
{
    struct Case {
        bool isLocal;
        const char *remote;
        const char *scanPath;
        const char *type;
        const char *stem;
    };
    const Case cases[] = {
        {true, "local", "/Volumes/Data", "local", "local_Volumes__Data"},
        {true, "local", "/", "local", "local"},
        {true, "mine", "/home/anna/Photos", "local", "mine_home__anna__Photos"},
        {false, "s3", "media", "s3", "s3_media"},
        {false, "gcs", "bucket", "gcs", "gcs_bucket"},
        {false, "blob", "box", "azureblob", "blob_box"},
        {false, "s3", "", "s3", "s3"},
        {false, "dropbox", "whatever", "dropbox", "dropbox"},
        {false, "gdrive", "", "drive", "gdrive"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ScanRoots::cacheStemForLoad(c.isLocal, QString::fromLatin1(c.remote), QString::fromLatin1(c.scanPath),
                                              QString::fromLatin1(c.type)),
                  QString::fromLatin1(c.stem))
            << c.remote << " " << c.scanPath;
    }
}

// The three rules form a chain. A drive remote with the path "ignored" runs with an empty path,
// its root is then "/" and its first stage reads "r:/"; an s3 remote keeps "media" through all
// three.
TEST(ScanRoots, ScanPathRootPathAndFirstStage)
{
    struct Case {
        bool isLocal;
        const char *scanPath;
        const char *type;
        const char *runPath;
        const char *rootPath;
        const char *stage;
    };
    const Case cases[] = {
        {true, "/Volumes/Data", "local", "/Volumes/Data", "/Volumes/Data", "r:/Volumes/Data"},
        {true, "/", "local", "/", "/", "r:/"},
        {false, "media", "s3", "media", "media", "r:media"},
        {false, "", "gcs", "", "/", "r:/"},
        {false, "ignored", "drive", "", "/", "r:/"},
        {false, "", "local", "", "/", "r:/"},
    };
    for (const Case &c : cases) {
        // Only this call sees the type. The other two work from its result, so the question
        // whether a path applies is decided in one place.
        const QString run = ScanRoots::scanPathForRun(c.isLocal, QString::fromLatin1(c.scanPath), QString::fromLatin1(c.type));
        EXPECT_EQ(run, QString::fromLatin1(c.runPath)) << c.scanPath;
        EXPECT_EQ(ScanRoots::rootPathForRun(run), QString::fromLatin1(c.rootPath)) << c.scanPath;
        EXPECT_EQ(ScanRoots::initialStageText(u"r", run), QString::fromLatin1(c.stage)) << c.scanPath;
    }
}

// The values noted below are 0.1 + 0.88 × the decoded fraction. A fraction of 0.04 gives 0.1352,
// less than 0.04 above the 0.1 where the scale begins, so nothing is posted; 0.06 gives 0.1528 and
// is. The next post then needs at least 0.1928.
TEST(DecodeProgressThrottle, PostsOnlyStepsOfAtLeastFourHundredths)
{
    DecodeProgressThrottle throttle;
    EXPECT_FALSE(throttle.next(0.02)); // 0.1176
    EXPECT_FALSE(throttle.next(0.04)); // 0.1352
    const auto posted = throttle.next(0.06);
    ASSERT_TRUE(posted);
    EXPECT_NEAR(*posted, 0.1528, 1e-12);
    EXPECT_FALSE(throttle.next(0.1));   // 0.188, below 0.1928
    EXPECT_TRUE(throttle.next(0.106));  // 0.19328

    DecodeProgressThrottle fine;
    int posts = 0;
    double last = 0;
    for (int i = 0; i <= 100000; ++i) {
        if (const auto p = fine.next(i / 100000.0)) {
            ++posts;
            last = *p;
        }
    }
    // The scale runs from 0.1 to 0.98, and 0.88 / 0.04 leaves room for 22 steps however finely the
    // decoder reports. The tiny allowance on the last value is for floating-point rounding.
    EXPECT_LE(posts, 22);
    EXPECT_LE(last, 0.98 + 1e-12);
}

// Only a scanning pane with a tree keeps the current selection; a done pane moves it to its own
// root, and a pane without a tree clears it. Note that `deeper` belongs to `root` and not to
// `live`, so the rule keeps a selection without asking whether it lies in the shown tree.
TEST(PaneProjection, SelectionForEverySevenCasesWithAndWithoutOne)
{
    const FileNodePtr root = test::makeTree(QStringLiteral("/"), {{QStringLiteral("a"), 1}});
    const FileNodePtr deeper = root->children().front();
    const FileNodePtr live = test::makeTree(QStringLiteral("/"), {});
    struct Case {
        const char *name;
        PaneState pane;
        FileNodePtr withoutSelection;
        FileNodePtr withSelection; // the current selection being `deeper`
    };
    const Case cases[] = {
        {"needsSetup", PaneNeedsSetup{nullptr}, nullptr, nullptr},
        {"loadingCache", PaneLoadingCache{QStringLiteral("x"), 0.5}, nullptr, nullptr},
        {"scanning with a tree", PaneScanning{test::progressOf(1), live}, live, deeper},
        {"scanning without a tree", PaneScanning{test::progressOf(1), nullptr}, nullptr, nullptr},
        {"done", PaneDone{root, std::nullopt, std::nullopt}, root, root},
        {"error", PaneError{ScanErrorInfo{QStringLiteral("m"), false}}, nullptr, nullptr},
        {"idle", PaneIdle{}, nullptr, nullptr},
        {"checkingConfig", PaneCheckingConfig{}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PaneProjection::selectionFor(c.pane, nullptr), c.withoutSelection) << c.name;
        EXPECT_EQ(PaneProjection::selectionFor(c.pane, deeper), c.withSelection) << c.name;
    }
}

// Four threads post 200000 reports without a take() in between. The first one wakes the receiver,
// and the rest merely replace what is waiting, so the main thread cannot be flooded.
TEST(ScanReportMailbox, ManyReportsFromManyThreadsWakeOnceAndKeepTheLatest)
{
    // Atomic, because the wake callback may run on any of the posting threads.
    std::atomic<int> wakes{0};
    auto box = std::make_shared<ScanReportMailbox>([&](std::shared_ptr<ScanReportMailbox>) { ++wakes; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // The numbering gives each thread its own range with the same ending: thread 2
            // finishes with 250000, and 250000 % 100000 is 50000. The check below thus holds
            // whichever thread posted last.
            for (int i = 1; i <= 50000; ++i)
                box->postProgress(test::progressOf(t * 100000 + i));
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wakes.load(), 1);

    const auto root = test::makeTree(QStringLiteral("/"), {});
    box->postLiveRoot(root);
    EXPECT_EQ(wakes.load(), 1); // still the one pending wake-up
    const auto reports = box->take();
    ASSERT_TRUE(reports.progress);
    EXPECT_EQ(reports.progress->filesScanned % 100000, 50000); // the last report of one of the threads
    EXPECT_EQ(reports.liveRoot, root);
    // take() hands over the reports and leaves the box empty, which also arms it again: the next
    // post wakes once more.
    EXPECT_TRUE(box->take().empty());

    box->postProgress(test::progressOf(1));
    EXPECT_EQ(wakes.load(), 2);
    // Emptied before it is closed. With a report still waiting, a later post would not wake anyone
    // anyway, and the unchanged count would say nothing about close().
    box->take();
    box->close();
    box->postProgress(test::progressOf(2));
    box->postLiveRoot(root);
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_TRUE(box->take().empty());
}

} // namespace
} // namespace mt
