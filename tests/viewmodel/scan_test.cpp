// The background scan: reports coalesced and throttled onto the scanning
// pane, checkpoints, the final write before `done`, and the order of every
// cache write however they interleave.
#include "ViewModelTestKit.h"

#include "cache/ScanCache.h"
#include "diagnostics/ScanUISettings.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace mt {
namespace {

using test::GatedProvider;
using test::NotifyRecorder;
using test::spinUntil;

class ScanTest : public test::ViewModelTest {};

TEST_F(ScanTest, TheFirstReportShowsAtOnceLaterOnesOncePerInterval)
{
    // The view model takes its time from this variable, in seconds, so the test moves time by hand
    // and never waits for a real interval.
    clock = 0;
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    // Asked from the settings instead of written as a number, so the test follows a change of the
    // interval.
    const double interval = ScanUISettings::adaptiveLiveRefreshInterval(3);

    drive->reportFromWorker(test::progressOf(1));
    ASSERT_TRUE(spinUntil([&] { return test::describePane(vm->state()) == "scanning(1 items, no tree)"; }));
    clock = interval / 2;
    drive->reportFromWorker(test::progressOf(2));
    // The events are drained so that the second report has been handled before the pane is
    // checked; otherwise the unchanged pane might just mean that the report was still on its way.
    test::drainEvents();
    EXPECT_EQ(test::describePane(vm->state()), "scanning(1 items, no tree)");
    clock = interval; // exactly one interval after the last refresh
    drive->reportFromWorker(test::progressOf(3));
    EXPECT_TRUE(spinUntil([&] { return test::describePane(vm->state()) == "scanning(3 items, no tree)"; }));
}

TEST_F(ScanTest, AFloodOfReportsWakesTheMainThreadOnceAndShowsTheLatest)
{
    int clockReads = 0;
    ScannerViewModel::Seams seams;
    // Applying a wake-up reads the clock once for the throttle, so counting the reads counts the
    // wake-ups.
    seams.clock = [&] {
        ++clockReads;
        return clock;
    };
    auto vm = makeViewModel(std::move(seams));
    auto drive = startScan(*vm);
    const auto report = drive->request().progress;
    // The baseline is taken after the start, since starting a scan may read the clock too.
    const int before = clockReads;
    std::thread worker([&] {
        for (int i = 1; i <= 200000; ++i)
            report(test::progressOf(i));
    });
    // The main thread processes no events until the worker has ended. All 200000 reports therefore
    // meet the same pending wake-up, and the last one is what remains.
    worker.join();
    test::drainEvents();
    // One wake-up applied them all: one look at the clock for its throttle.
    EXPECT_EQ(clockReads - before, 1);
    EXPECT_EQ(test::describePane(vm->state()), "scanning(200000 items, no tree)");
}

TEST_F(ScanTest, WithoutLiveTreesNoPaneHasATreeAndNoCheckpointIsWritten)
{
    // Must be switched off before the scan starts, because the request made at the start carries
    // the choice as partialStructure.
    test::LiveTreeSetting off(false);
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    auto drive = startScan(*vm);
    EXPECT_FALSE(drive->request().partialStructure);
    drive->addFile(QStringLiteral("a"), 1);
    for (int i = 1; i <= 3; ++i) {
        // A thousand seconds lie far beyond both the refresh and the checkpoint interval, so a
        // missing tree or checkpoint cannot be put down to the throttle.
        clock += 1000;
        drive->reportFromWorker(test::progressOf(i));
        test::drainEvents();
    }
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    for (const PaneState &pane : events.panes()) {
        if (const auto *scanning = std::get_if<PaneScanning>(&pane)) {
            EXPECT_FALSE(scanning->liveTree);
        }
    }
    EXPECT_EQ(vm->checkpointsStarted(), 0);
    EXPECT_EQ(encoder.calls(), 1); // the final write only
}

// With the first checkpoint at time t, the new root at t + 10 is shown but not written, and at t +
// 30 the next checkpoint is due. That one is set off by a plain progress report and still contains
// b, so the last live root is kept for it. The node counts include the root: 2 is the root and a.
TEST_F(ScanTest, CheckpointsComeAtOnceAndThenAtTheirIntervalUnderTheScansStem)
{
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->reportLiveRoot();
    ASSERT_TRUE(spinUntil([&] { return nodesInFile(QStringLiteral("gd")) == 2; }));
    EXPECT_EQ(vm->checkpointsStarted(), 1);
    EXPECT_EQ(test::describePane(vm->state()), "scanning(0 items, tree)");

    clock += 10;
    drive->addFile(QStringLiteral("b"), 1);
    drive->reportLiveRoot();
    drive->reportFromWorker(test::progressOf(2));
    test::drainEvents();
    EXPECT_EQ(vm->checkpointsStarted(), 1);

    clock += 20; // thirty seconds since the first
    drive->reportFromWorker(test::progressOf(3));
    ASSERT_TRUE(spinUntil([&] { return nodesInFile(QStringLiteral("gd")) == 3; }));
    EXPECT_EQ(vm->checkpointsStarted(), 2);
}

TEST_F(ScanTest, DoneIsPublishedOnlyOnceItsFileIsOnDisk)
{
    // With live trees off there are no checkpoints, so a file found at done can only come from the
    // final write.
    test::LiveTreeSetting off(false);
    auto vm = makeViewModel();
    bool fileAtDone = false;
    int64_t nodesAtDone = 0;
    // The check has to run inside the signal. Looking after the wait would also pass if the file
    // were written shortly after done was published.
    QObject::connect(vm.get(), &ScannerViewModelInterface::stateChanged, vm.get(), [&] {
        if (isDonePane(vm->state())) {
            fileAtDone = QFile::exists(cacheFile(QStringLiteral("gd")));
            nodesAtDone = nodesInFile(QStringLiteral("gd"));
        }
    });
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->addFile(QStringLiteral("b"), 2);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    EXPECT_TRUE(fileAtDone);
    EXPECT_EQ(nodesAtDone, 3);
    const auto &done = std::get<PaneDone>(vm->state());
    ASSERT_TRUE(done.cacheDate);
    // The date shown is the file's own modification time and not the view model's clock.
    EXPECT_EQ(done.cacheDate->toMSecsSinceEpoch(),
              QFileInfo(cacheFile(QStringLiteral("gd"))).lastModified().toMSecsSinceEpoch());
}

TEST_F(ScanTest, AFailedFinalEncodeGivesDoneWithoutADate)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->reportLiveRoot(); // a checkpoint: an older file of the stem exists
    ASSERT_TRUE(spinUntil([&] { return nodesInFile(QStringLiteral("gd")) == 2; }));
    // Set only once the checkpoint is on disk; any earlier, the failure could hit the checkpoint
    // instead of the final write.
    encoder.fail(1);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    const auto &done = std::get<PaneDone>(vm->state());
    EXPECT_FALSE(done.cacheDate) << "the checkpoint's file is not the shown tree's";
    EXPECT_EQ(done.root, drive->root());
}

// Here the encoding works and the disk refuses. The scan's result must be shown all the same, and
// the empty date tells that no file on disk holds this tree.
TEST_F(ScanTest, AFailedFinalWriteGivesDoneWithoutADate)
{
    test::LiveTreeSetting off(false);
    auto vm = makeViewModel();
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(cacheFile(QStringLiteral("gd"))));
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    EXPECT_FALSE(std::get<PaneDone>(vm->state()).cacheDate);
}

// The held checkpoint knows the root and one file, two nodes, while the final write has three. If
// the late write won, the count would fall back to 2, and the next start would load an incomplete
// tree.
TEST_F(ScanTest, ACheckpointThatLandsAfterTheFinalWriteIsDropped)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    holdFirstCheckpoint(*drive);
    drive->addFile(QStringLiteral("b"), 1);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    EXPECT_EQ(nodesInFile(QStringLiteral("gd")), 3);
    encoder.release();
    settle();
    EXPECT_EQ(nodesInFile(QStringLiteral("gd")), 3);
}

TEST_F(ScanTest, ACheckpointThatLandsAfterARescanWroteIsDropped)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    holdFirstCheckpoint(*drive);

    vm->rescan();
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 2; }));
    // The rescan goes on in the same tree, so the count below is the root, the file from the held
    // checkpoint, b and c: four nodes.
    EXPECT_EQ(drive->root(1), drive->root(0)) << "the partial tree seeds the rescan";
    drive->addFile(QStringLiteral("b"), 1);
    drive->addFile(QStringLiteral("c"), 1);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    ASSERT_EQ(nodesInFile(QStringLiteral("gd")), 4);
    encoder.release();
    settle();
    EXPECT_EQ(nodesInFile(QStringLiteral("gd")), 4);
}

TEST_F(ScanTest, ACheckpointThatLandsAfterARemovalsClearIsDropped)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    holdFirstCheckpoint(*drive);
    // Clears through the cache alone. Nothing cancels the scan here, so the late write must be
    // refused by the order of the cache's own operations and not because its scan has ended.
    test::awaitTask(vm->cache().clearAllStems(QStringLiteral("gd")));
    encoder.release();
    settle();
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("gd"))));
}

TEST_F(ScanTest, ACheckpointThatLandsAfterTheCancelWriteIsDropped)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    holdFirstCheckpoint(*drive);
    drive->addFile(QStringLiteral("b"), 1);
    test::awaitTask(vm->cancelScan());
    // Cancelling saves the partial tree. The file is waited for separately, since the end of the
    // cancel is not taken as the end of the write.
    ASSERT_TRUE(spinUntil([&] { return nodesInFile(QStringLiteral("gd")) == 3; }));
    encoder.release();
    settle();
    EXPECT_EQ(nodesInFile(QStringLiteral("gd")), 3);
}

// The scanner may still hold its report callbacks when the scan is over. A report through them
// must not turn the done pane back into a scanning one, and selecting the provider again must show
// the finished tree and not start another scan.
TEST_F(ScanTest, AfterTheScanItsBuffersAreGoneAndSelectingShowsDone)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->reportLiveRoot();
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    test::drainEvents();
    // A report the scanner sends after its end changes nothing.
    drive->reportFromWorker(test::progressOf(42));
    drive->reportLiveRoot();
    test::drainEvents();
    EXPECT_TRUE(isDonePane(vm->state()));
    vm->selectProvider(drive);
    EXPECT_TRUE(isDonePane(vm->state()));
}

} // namespace
} // namespace mt
