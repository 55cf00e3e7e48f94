// Selecting an account and its load: the cached tree, else the readiness probe
// and a scan; what is published at each step, in order.
#include "ViewModelTestKit.h"

#include "errors/MarblethorneError.h"
#include "errors/ScanErrorInfo.h"
#include "support/EventLoop.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mt {
namespace {

using ::testing::ElementsAre;
using test::GatedProvider;
using test::NotifyRecorder;
using test::spinUntil;

// Selects accounts on a fresh view model and follows what it publishes until the load comes to
// rest. A load marks the account, looks for a cached tree and, if none is usable, probes the
// account and scans it. The recorder turns each change into text such as "state=checkingConfig",
// so whole sequences can be compared, while the fake account counts probes and scans and holds a
// scan until its gate opens. Tests that want a cached tree write the file before selecting, since
// the load looks for it then. An account with a running or finished load is shown from memory
// instead.
class LoadTest : public test::ViewModelTest {};

TEST_F(LoadTest, StartsIdleWithEverythingEmpty)
{
    auto vm = makeViewModel();
    // Construction alone starts no load and reads no account list; both wait for a call.
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_FALSE(vm->selectedNode());
    EXPECT_TRUE(vm->providers().isEmpty());
    EXPECT_FALSE(vm->activeProvider());
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty());
    EXPECT_TRUE(vm->configuredRemoteNames().isEmpty());
    EXPECT_FALSE(vm->showLocalVolumePicker() || vm->showWebConfigSheet() || vm->isPresentingAddAccount()
                 || vm->showFullDiskAccessAdvisory() || vm->isGuidedConnectRunning());
    EXPECT_FALSE(vm->webConfigURL() || vm->oauthBrowserURL() || vm->accountRemovalError()
                 || vm->pendingLocalDiskPickerRemoteID());
}

TEST_F(LoadTest, AnUncachedAccountIsProbedScannedWrittenAndShown)
{
    auto vm = makeViewModel();
    // Attached before the selection, because the first changes belong to what is checked.
    NotifyRecorder events(vm.get());
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 1; }));
    // Added while the scan is held at its gate, so the file is sure to be part of the result.
    drive->addFile(QStringLiteral("a.bin"), 10);
    drive->scanGate.open();
    ASSERT_TRUE(spinUntilDone(*vm));

    // The mark goes up before the pane first changes and comes down last, after the tree and its
    // selection. A done pane therefore does not yet mean that the load has ended, and tests that
    // need the end wait for the mark.
    EXPECT_THAT(events.of({"activeProvider", "state", "selectedNode", "remoteIDsLoading"}),
                ElementsAre("activeProvider=gd", "remoteIDsLoading={gd}", "state=loadingCache(0)",
                            "state=checkingConfig", "state=scanning(0 items, no tree)",
                            "state=scanning(0 items, no tree)", // the scan's last report, `complete`
                            "state=done(Gated, dated)", "selectedNode=Gated", "remoteIDsLoading={}"));
    EXPECT_EQ(drive->probeCount, 1);
    EXPECT_EQ(drive->request().path, QString());
    // The first load of a view model has generation 1.
    EXPECT_EQ(drive->request().scanSession, 1);
    const auto *done = std::get_if<PaneDone>(&vm->state());
    ASSERT_TRUE(done);
    // The pane holds the scan's own tree, not a copy read back from the file just written.
    EXPECT_EQ(done->root, drive->root());
    EXPECT_EQ(done->root->size(), 10);
}

TEST_F(LoadTest, ACachedTreeIsShownWithoutProbeOrScan)
{
    // The two sizes add up to the 505 expected of the root below.
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"),
                         test::makeTree(QStringLiteral("/"), {{QStringLiteral("big"), 500}, {QStringLiteral("small"), 5}}));
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    drive->occupiedBytes = 1234;
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntilDone(*vm));

    const QStringList states = events.of({"state"});
    // Stops the test before at(1) could reach past the end. The decode may add steps in between,
    // so the first two entries and the last are checked, not the whole list.
    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.first(), "state=loadingCache(0)");
    EXPECT_EQ(states.at(1), "state=loadingCache(0.1)");
    // "root" is the name in the prepared file, while a scanned tree would be called "Gated".
    EXPECT_EQ(states.last(), "state=done(root, dated)");
    // A cached tree is shown without asking whether the account is ready.
    EXPECT_EQ(drive->probeCount, 0);
    EXPECT_EQ(drive->scanCount(), 0);
    const auto *done = std::get_if<PaneDone>(&vm->state());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->root->size(), 505);
    // The root becomes the selected node without any call from the user.
    EXPECT_EQ(vm->selectedNode(), done->root);
    ASSERT_TRUE(done->cacheDate);
    EXPECT_EQ(done->cacheDate->toMSecsSinceEpoch(),
              QFileInfo(cacheFile(QStringLiteral("gd"))).lastModified().toMSecsSinceEpoch());
    // The provider's figure is passed on as it is (only the local disk has one).
    EXPECT_EQ(done->occupiedBytes, 1234);
}

TEST_F(LoadTest, DecodeProgressRisesInStepsOfAtLeastFourHundredths)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"), test::makeLargeTree(QStringLiteral("/")));
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    vm->selectProvider(std::make_shared<GatedProvider>(QStringLiteral("gd")));
    ASSERT_TRUE(spinUntilDone(*vm));

    // Works on the pane values and not on their text, so the steps can be compared as numbers.
    std::vector<double> shown;
    for (const PaneState &pane : events.panes()) {
        if (const auto *loading = std::get_if<PaneLoadingCache>(&pane))
            shown.push_back(loading->progress);
    }
    // Needs the two fixed values, 0 and 0.1, and at least one step from the decode itself.
    ASSERT_GE(shown.size(), 3u) << "a large decode reports its progress";
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 0.1);
    // Starts at 2, so the first comparison is against 0.1. The jump from 0 to 0.1 is no decode
    // step. The 1e-9 allows for rounding, as 0.04 has no exact binary form.
    for (size_t i = 2; i < shown.size(); ++i) {
        EXPECT_GE(shown[i] - shown[i - 1], 0.04 - 1e-9);
        EXPECT_LE(shown[i], 0.98 + 1e-9);
    }
    // From 0.1 to 0.98 there is room for 0.88 / 0.04 = 22 steps; with the first two values that
    // makes 24 at most.
    EXPECT_LE(shown.size(), 2u + 22u);
}

TEST_F(LoadTest, ACacheFileThatDoesNotDecodeIsNoCache)
{
    // Opening a file for writing does not create its folder, and nothing has been cached yet in
    // this test.
    QDir().mkpath(cacheDir());
    QFile bad(cacheFile(QStringLiteral("gd")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a cache file at all");
    // Flushes the bytes to disk before the load reads them.
    bad.close();

    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 1; }));
    // The decoder reports how far it got before it knew the bytes were no
    // cache; those steps may come between.
    QStringList states = events.of({"state"});
    // The four certain entries are two cache steps, the probe and the scan; they are taken off
    // both ends so that the loop sees what lies between.
    ASSERT_GE(states.size(), 4);
    EXPECT_EQ(states.takeFirst(), "state=loadingCache(0)");
    EXPECT_EQ(states.takeFirst(), "state=loadingCache(0.1)");
    EXPECT_EQ(states.takeLast(), "state=scanning(0 items, no tree)");
    EXPECT_EQ(states.takeLast(), "state=checkingConfig");
    for (const QString &state : states)
        EXPECT_TRUE(state.startsWith(QStringLiteral("state=loadingCache("))) << state.toStdString();
}

TEST_F(LoadTest, ACachedTreeOfAnotherRootPathIsNoCache)
{
    // "/a/b" and "/a__b" share a stem; the tree of the other one must not be shown.
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"),
                         test::makeTree(QStringLiteral("/elsewhere"), {{QStringLiteral("x"), 1}}));
    auto vm = makeViewModel();
    NotifyRecorder events(vm.get());
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    // The file decodes well, but its root is "/elsewhere", whereas the trees accepted for this
    // account in other tests have the root "/". A started scan means that it was turned down.
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 1; }));
    const QStringList states = events.of({"state"});
    EXPECT_FALSE(states.filter(QStringLiteral("done")).size());
    EXPECT_TRUE(states.contains("state=checkingConfig"));
    EXPECT_EQ(drive->probeCount, 1);
}

TEST_F(LoadTest, TheProbeDecidesBetweenSetUpErrorAndScan)
{
    auto vm = makeViewModel();

    // The three accounts follow one another on the same view model, so each outcome also has to
    // replace the pane of the one before.
    auto unset = std::make_shared<GatedProvider>(QStringLiteral("new"));
    unset->ready = false;
    vm->selectProvider(unset);
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneNeedsSetup>(vm->state()); }));
    EXPECT_EQ(std::get<PaneNeedsSetup>(vm->state()).provider, unset);
    EXPECT_EQ(unset->scanCount(), 0);

    auto broken = std::make_shared<GatedProvider>(QStringLiteral("broken"));
    broken->probeError = std::make_exception_ptr(MarblethorneError::rcloneNotInstalled());
    vm->selectProvider(broken);
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneError>(vm->state()); }));
    // Compares the whole error description, built from the same error and the same account.
    EXPECT_EQ(std::get<PaneError>(vm->state()).info,
              ScanErrorInfo::from(MarblethorneError::rcloneNotInstalled(), *broken));

    auto failing = std::make_shared<GatedProvider>(QStringLiteral("failing"));
    failing->scanError = std::make_exception_ptr(MarblethorneError::scanFailed(QStringLiteral("failing"),
                                                                               QStringLiteral("disk on fire")));
    // Opened before the selection, so the scan is not held and goes straight to its error.
    failing->scanGate.open();
    vm->selectProvider(failing);
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneError>(vm->state())
                                    && vm->activeProvider() == failing; }));
    EXPECT_TRUE(std::get<PaneError>(vm->state()).info.message.contains(QStringLiteral("disk on fire")));
    // The error pane comes before the mark is cleared, hence a second wait.
    EXPECT_TRUE(spinUntil([&] { return vm->remoteIDsLoading().isEmpty(); }));
}

TEST_F(LoadTest, SelectingAnAccountWhoseLoadRunsReattachesToItsLatestProgress)
{
    auto vm = makeViewModel();
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    auto other = std::make_shared<GatedProvider>(QStringLiteral("other"));
    // An account that is not ready ends at the setup pane without a scan, which makes it a quick
    // way to move the pane elsewhere.
    other->ready = false;
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntil([&] { return drive->scanCount() == 1; }));
    drive->reportFromWorker(test::progressOf(5));
    ASSERT_TRUE(spinUntil([&] { return test::describePane(vm->state()) == "scanning(5 items, no tree)"; }));
    drive->reportFromWorker(test::progressOf(9)); // within the throttle: stored, not shown
    // After the drain the report has been delivered, so a pane still at 5 means it was held back
    // and not merely late.
    test::drainEvents();
    EXPECT_EQ(test::describePane(vm->state()), "scanning(5 items, no tree)");

    vm->selectProvider(other);
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneNeedsSetup>(vm->state()); }));
    vm->selectProvider(drive);
    // Checked without a wait: the pane is restored within the call. It shows 9, the latest stored
    // count, and not 5, the last one shown.
    EXPECT_EQ(test::describePane(vm->state()), "scanning(9 items, no tree)");
    // Still one scan and one probe: coming back joined the running load and did not start another.
    EXPECT_EQ(drive->scanCount(), 1);
    EXPECT_EQ(drive->probeCount, 1);
}

TEST_F(LoadTest, ADoneAccountIsShownAgainWithoutReadingAnything)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"), test::makeTree(QStringLiteral("/"), {{QStringLiteral("a"), 1}}));
    auto vm = makeViewModel();
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntilDone(*vm));
    const FileNodePtr shown = std::get<PaneDone>(vm->state()).root;
    // With the file gone, a second read could not bring the tree back, so it has to come from
    // memory.
    ASSERT_TRUE(QFile::remove(cacheFile(QStringLiteral("gd"))));

    auto other = std::make_shared<GatedProvider>(QStringLiteral("other"));
    other->ready = false;
    vm->selectProvider(other);
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneNeedsSetup>(vm->state()); }));
    NotifyRecorder events(vm.get());
    vm->selectProvider(drive);
    test::drainEvents();
    // The loading mark is watched too, and its absence from the list shows that no load was
    // started.
    EXPECT_THAT(events.of({"state", "selectedNode", "remoteIDsLoading"}),
                ElementsAre("state=done(root, dated)", "selectedNode=root"));
    EXPECT_EQ(std::get<PaneDone>(vm->state()).root, shown);
    EXPECT_EQ(drive->probeCount, 0);
}

TEST_F(LoadTest, SelectingTheSameNodeAgainPublishesNothing)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"),
                         test::makeTree(QStringLiteral("/"), {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 1}}));
    auto vm = makeViewModel();
    vm->selectProvider(std::make_shared<GatedProvider>(QStringLiteral("gd")));
    ASSERT_TRUE(spinUntilDone(*vm));
    // The load has already selected the root, so selecting it again below changes nothing.
    const FileNodePtr root = vm->selectedNode();
    ASSERT_TRUE(root);
    const FileNodePtr a = root->children().at(0);

    NotifyRecorder events(vm.get());
    vm->select(root);
    EXPECT_TRUE(events.all().isEmpty());
    vm->select(a);
    vm->select(a);
    // Another node with the same name and path is another node.
    const FileNodePtr twin = FileNode::create(a->name(), a->path(), false, 2, {}, {}, {}, {});
    // Nodes are compared by identity. Of the two entries expected below, one is for a, whose
    // second selection is silent, and one for the twin with the same name.
    vm->select(twin);
    EXPECT_THAT(events.all(), ElementsAre("selectedNode=a", "selectedNode=a"));
    EXPECT_EQ(vm->selectedNode(), twin);
}

TEST_F(LoadTest, WebLinksComeFromTheActiveAccount)
{
    auto vm = makeViewModel();
    const FileNodePtr node = test::makeTree(QStringLiteral("/x"), {});
    // With no active account there is nobody to ask for a link, and the result is empty.
    EXPECT_FALSE(vm->webURL(*node));
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    drive->ready = false;
    vm->selectProvider(drive);
    // The account is active as soon as selectProvider() returns, so no wait is needed. Its link
    // joins the account id "gd" and the node path "/x".
    EXPECT_EQ(vm->webURL(*node), QUrl(QStringLiteral("https://example.invalid/gd/x")));
}

TEST_F(LoadTest, CancellingThePickerLeavesNoActiveAccountAndKeepsItsPane)
{
    test::writeCacheFile(cacheDir(), QStringLiteral("gd"), test::makeTree(QStringLiteral("/"), {}));
    auto vm = makeViewModel();
    auto drive = std::make_shared<GatedProvider>(QStringLiteral("gd"));
    vm->selectProvider(drive);
    ASSERT_TRUE(spinUntilDone(*vm));
    NotifyRecorder events(vm.get());
    vm->cancelLocalDiskScanPicker();
    // Account, pane and selection are reset in this order, and nothing else is published.
    EXPECT_THAT(events.all(), ElementsAre("activeProvider=null", "state=idle", "selectedNode=null"));
    vm->selectProvider(drive);
    // No wait here either: the finished pane was kept for the account and returns within the call.
    EXPECT_TRUE(isDonePane(vm->state()));
}

TEST_F(LoadTest, ALocalRootIsRootWithoutAStoredChoice)
{
    auto vm = makeViewModel();
    // The fallback is not remembered as a choice; if it were, the value stored next would be
    // missed.
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("disk")), "/");
    UserDefaults::standard().setString(QStringLiteral("Marblethorne.localScanPath.v1.disk"), QStringLiteral("/srv"));
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("disk")), "/srv");
    UserDefaults::standard().setString(QStringLiteral("Marblethorne.localScanPath.v1.disk"), QStringLiteral("/tmp"));
    // Once a stored path has been read, later changes made directly in the settings go unseen by
    // this view model. A new choice has to go through confirmLocalDiskScan(), which updates both.
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("disk")), "/srv") << "remembered once read";
}

} // namespace
} // namespace mt
