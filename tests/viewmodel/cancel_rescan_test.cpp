// Cancelling and rescanning, and the loads they leave behind: a superseded or
// cancelled load writes no pane and takes nothing of a newer load with it.
#include "ViewModelTestKit.h"

#include "errors/MarblethorneError.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace mt {
namespace {

using ::testing::ElementsAre;
using test::GatedProvider;
using test::NotifyRecorder;
using test::spinUntil;

// Starts scans on a fake account, interrupts them with cancelScan() or rescan(), and checks which
// load still owns the pane, the loading mark and the cache file. The fake holds its scan at a
// gate, so a test can add files, send reports and interrupt at a chosen moment, then read back the
// requests it received. Each load carries a generation, seen as scanSession, which tells a newer
// load from an older one. Results travel through the event loop, so the tests spin, drain or await
// before they judge an outcome.
class CancelRescanTest : public test::ViewModelTest {};

TEST_F(CancelRescanTest, CancelWritesThePartialTreeUnderTheScansStemAndTheNextLoadShowsIt)
{
    // Must come before the scan starts, because the scanned path and the file stem both depend on
    // it: account "bk" with bucket "media" scans "media" and is cached as "bk_media".
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("media"), QStringLiteral("bk"));
    auto vm = makeViewModel();
    auto bucket = startScan(*vm, QStringLiteral("bk"), QStringLiteral("s3"));
    EXPECT_EQ(bucket->request().path, "media");
    bucket->addFile(QStringLiteral("a"), 1);
    bucket->reportLiveRoot(); // the first checkpoint
    ASSERT_TRUE(spinUntil([&] { return nodesInFile(QStringLiteral("bk_media")) == 2; }));
    // No report follows these two files, so the growth from 2 nodes (root, a) to 4 (root, a, b, c)
    // is expected from the write that the cancel makes.
    bucket->addFile(QStringLiteral("b"), 1);
    bucket->addFile(QStringLiteral("c"), 1);

    NotifyRecorder events(vm.get());
    test::awaitTask(vm->cancelScan());
    EXPECT_FALSE(bucket->scanRunning());
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty());
    // The test does not count on the file being complete when cancelScan() returns, so it polls
    // for it.
    ASSERT_TRUE(spinUntil([&] { return nodesInFile(QStringLiteral("bk_media")) == 4; }));
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("bk"))));

    // The scan count staying at 1 shows that this load took the partial tree and did not go back
    // to the account.
    vm->selectProvider(bucket);
    ASSERT_TRUE(spinUntilDone(*vm));
    EXPECT_EQ(test::nodeCount(std::get<PaneDone>(vm->state()).root), 4);
    EXPECT_EQ(bucket->scanCount(), 1);
}

TEST_F(CancelRescanTest, CancelBeforeAnyTreeWritesNothing)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->reportFromWorker(test::progressOf(1)); // progress, but no tree handed over yet
    test::drainEvents();
    test::awaitTask(vm->cancelScan());
    // An absence can only be checked after a pause; a late write would otherwise slip past the
    // checks below.
    settle();
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("gd"))));
    // Zero encoder calls is the stronger check: a missing file alone could also mean a write that
    // was tried and failed.
    EXPECT_EQ(encoder.calls(), 0);
}

TEST_F(CancelRescanTest, CancelWithoutAnActiveAccountStopsOneOfTwoLoads)
{
    auto vm = makeViewModel();
    auto a = startScan(*vm, QStringLiteral("a"));
    auto b = startScan(*vm, QStringLiteral("b"));
    // Takes away the active account without stopping either load, so the cancel below has to
    // choose a running load by itself.
    vm->cancelLocalDiskScanPicker(); // no active account any more
    test::awaitTask(vm->cancelScan());
    EXPECT_FALSE(a->scanRunning());
    EXPECT_TRUE(b->scanRunning());
    EXPECT_EQ(vm->remoteIDsLoading(), QSet<QString>{QStringLiteral("b")});
    // With "a" gone, the same call now finds "b"; one call stops one load.
    test::awaitTask(vm->cancelScan());
    EXPECT_FALSE(b->scanRunning());
}

TEST_F(CancelRescanTest, CancelAfterTheLoadEndedStillClearsTheMarkAndThePane)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"), test::makeTree(QStringLiteral("/"), {}));
    auto vm = makeViewModel();
    vm->selectProvider(std::make_shared<GatedProvider>(QStringLiteral("gd")));
    ASSERT_TRUE(spinUntilDone(*vm));
    // No load is running here, yet the pane must still go from done to idle.
    test::awaitTask(vm->cancelScan());
    EXPECT_TRUE(isIdlePane(vm->state()));
}

TEST_F(CancelRescanTest, ALoadStartedWhileCancelWaitsKeepsItsPaneAndMark)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->lingerAfterCancel.close(); // the cancelled scan takes its time to end
    bool cancelled = false;
    // The pointers are parameters and not captures: a coroutine copies its parameters into its own
    // frame, whereas captures stay in the closure object.
    auto cancelling = [](ScannerViewModel *vm, bool *done) -> QCoro::Task<> {
        co_await vm->cancelScan();
        *done = true;
    };
    auto task = cancelling(vm.get(), &cancelled);
    // Lets the cancel run up to its wait. The check after it makes sure the new selection really
    // falls inside that wait.
    test::drainEvents();
    ASSERT_FALSE(cancelled);

    // The user picks the account again while the cancel waits.
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 2; }));
    // The first load had generation 1; the cancel and the new start together move it by two, to 3.
    EXPECT_EQ(drive->request(1).scanSession, 3);
    drive->lingerAfterCancel.open();
    ASSERT_TRUE(spinUntil([&] { return cancelled; }));
    test::drainEvents();

    // The resumed cancel would normally leave the pane idle and the mark cleared. Both now belong
    // to the newer load, so it must touch neither.
    EXPECT_EQ(test::describePane(vm->state()), "scanning(0 items, no tree)");
    EXPECT_EQ(vm->remoteIDsLoading(), QSet<QString>{QStringLiteral("gd")});
    drive->scanGate.open();
    EXPECT_TRUE(spinUntilDone(*vm));
}

TEST_F(CancelRescanTest, RescanSeedsWithTheShownTreeMovesTheGenerationByTwoAndKeepsTheFile)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));
    const FileNodePtr shown = std::get<PaneDone>(vm->state()).root;
    ASSERT_EQ(nodesInFile(QStringLiteral("gd")), 2);
    // Closed again so that the second scan stops at the gate and its request and pane can be
    // inspected.
    drive->scanGate.close();

    NotifyRecorder events(vm.get());
    vm->rescan();
    EXPECT_TRUE(isDonePane(vm->state())) << "the tree stays until the new load begins";
    EXPECT_THAT(events.all(), ElementsAre("remoteIDsLoading={gd}"));
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 2; }));
    EXPECT_EQ(drive->request(0).scanSession, 1);
    EXPECT_EQ(drive->request(1).scanSession, 3);
    // Compares pointers: the seed is the very tree on show, not an equal copy.
    EXPECT_EQ(drive->request(1).seedRoot, shown);
    const auto *scanning = std::get_if<PaneScanning>(&vm->state());
    ASSERT_TRUE(scanning);
    EXPECT_EQ(scanning->liveTree, shown) << "the scanning pane shows the seed itself";
    // A cache file exists, yet no loadingCache(0.1) appears as it does when a file is read: the
    // rescan passes the cache by and goes on to the probe.
    EXPECT_THAT(events.of({"state"}), ElementsAre("state=loadingCache(0)", "state=checkingConfig",
                                                  "state=scanning(0 items, tree)"));
    EXPECT_EQ(nodesInFile(QStringLiteral("gd")), 2) << "the old file stays until the rescan writes";
}

TEST_F(CancelRescanTest, GenerationsPastThirtyTwoBitsStayExact)
{
    ScannerViewModel::Seams seams;
    seams.loadGenerationBase = INT32_MAX;
    auto vm = makeViewModel(std::move(seams));
    auto drive = startScan(*vm);
    // The cast comes before the addition, since INT32_MAX + 1 in plain int would overflow. The
    // first load gets base + 1 = 2147483648, and the rescan below gets 2147483650.
    EXPECT_EQ(drive->request(0).scanSession, int64_t(INT32_MAX) + 1);
    vm->rescan();
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 2; }));
    EXPECT_EQ(drive->request(1).scanSession, int64_t(INT32_MAX) + 3);
    drive->addFile(QStringLiteral("a"), 1);
    drive->scanGate.open();
    EXPECT_TRUE(spinUntilDone(*vm)) << "the generation checks hold past 2^31";
}

TEST_F(CancelRescanTest, RescanDuringAScanSeedsWithThePartialTreeAndTheOldCleanUpSparesTheNewLoad)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->addFile(QStringLiteral("a"), 1);
    drive->reportLiveRoot();
    // Delivers the handed-over tree to the view model; without it the rescan might find nothing to
    // seed with.
    test::drainEvents();
    vm->rescan();
    // Two scans started and one still running means that the first has ended and the second is
    // held at its gate.
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 2 && drive->runningScans() == 1; }));
    test::drainEvents(); // the first load has ended and cleaned up by now
    EXPECT_EQ(drive->request(1).seedRoot, drive->root(0));
    EXPECT_EQ(vm->remoteIDsLoading(), QSet<QString>{QStringLiteral("gd")});
    test::awaitTask(vm->cancelScan()); // the new load is still the one recorded
    EXPECT_FALSE(drive->scanRunning());
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty());
}

TEST_F(CancelRescanTest, ASupersededScansLateReportsAreDropped)
{
    auto vm = makeViewModel();
    auto drive = startScan(*vm);
    drive->reportFromWorker(test::progressOf(777)); // its wake-up is queued, not yet run
    // Nothing may drain the event loop between the report and this call, or the report would
    // arrive while its load is still current.
    vm->rescan();
    NotifyRecorder events(vm.get());
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 2; }));
    EXPECT_FALSE(events.of({"state"}).join(' ').contains(QStringLiteral("777")));
}

TEST_F(CancelRescanTest, ALoadSupersededDuringItsCacheReadShowsNothingOfIt)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"), test::makeTree(QStringLiteral("/"), {{QStringLiteral("a"), 1}}));
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    // The flag limits this to one rescan. The second load passes through loadingCache(0) as well
    // and would otherwise trigger another, without end.
    bool rescanned = false;
    QObject::connect(vm.get(), &ScannerViewModelInterface::stateChanged, vm.get(), [&] {
        if (!rescanned && test::describePane(vm->state()) == "loadingCache(0)") {
            rescanned = true;
            vm->rescan(); // while the first load reads the file
        }
    });
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 1; }));
    settle();
    // One loadingCache(0) is recorded for two loads, and no 0.1 from the first load's read.
    EXPECT_THAT(events.of({"state"}), ElementsAre("state=loadingCache(0)", "state=checkingConfig",
                                                  "state=scanning(0 items, no tree)"));
}

TEST_F(CancelRescanTest, ALoadSupersededDuringItsDecodePostsNoProgress)
{
    // The tree is large so that its decode would report steps beyond 0.1 if it were allowed to go
    // on.
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"), test::makeLargeTree(QStringLiteral("/")));
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    bool rescanned = false;
    QObject::connect(vm.get(), &ScannerViewModelInterface::stateChanged, vm.get(), [&] {
        if (!rescanned && test::describePane(vm->state()) == "loadingCache(0.1)") {
            rescanned = true;
            vm->rescan(); // before the first load decodes
        }
    });
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 1; }));
    settle();
    EXPECT_THAT(events.of({"state"}), ElementsAre("state=loadingCache(0)", "state=loadingCache(0.1)",
                                                  "state=loadingCache(0)", "state=checkingConfig",
                                                  "state=scanning(0 items, no tree)"));
}

TEST_F(CancelRescanTest, ARescanThatFailsLeavesThePreviousTreeToBeShownAgain)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"),
                         test::makeTree(QStringLiteral("/"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
    auto vm = makeViewModel();
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntilDone(*vm));

    drive->scanError = std::make_exception_ptr(MarblethorneError::scanFailed(QStringLiteral("gd"), QStringLiteral("gone")));
    drive->scanGate.open();
    vm->rescan();
    // Waits for the mark too, because the pane changes before the load has cleaned up after
    // itself.
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneError>(vm->state()) && vm->remoteIDsLoading().isEmpty(); }));
    EXPECT_EQ(nodesInFile(QStringLiteral("gd")), 3);

    // scanError is still set and the gate open, so a new scan would fail again; reaching done with
    // 3 nodes means the old tree was used.
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntilDone(*vm));
    EXPECT_EQ(test::nodeCount(std::get<PaneDone>(vm->state()).root), 3);
}

} // namespace
} // namespace mt
