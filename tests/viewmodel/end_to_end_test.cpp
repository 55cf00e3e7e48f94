// The view model against the real rclone and the real local walk, without a
// window: an alias remote scanned to `done` and shown again from its cache,
// the local disk through the volume picker, rclone missing, a rescan that
// fails, and a cancel that leaves no rclone child behind.
#include "ViewModelTestKit.h"

#include "errors/MarblethorneError.h"
#include "errors/ScanErrorInfo.h"
#include "local/LocalDiskAdapter.h"
#include "platform/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/FakeRclone.h"
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>


namespace mt {
namespace {

using test::GeneratedTree;
using test::NotifyRecorder;
using test::generateTree;
using test::byID;
using test::spinUntil;

// Runs whole loads with real processes, real folders and real time, and compares the result with
// what generateTree() reports about the tree it made. The usual path is to write the rclone
// config, make a view model, refresh its account list, pick an account by its id and select it.
// That order matters, because the list is read from the config during the refresh. Config, trees
// and cache files live in places shared by the view models of one test, so a second one can find
// what the first left. The fixture's helpers allow up to 60 seconds for each wait.
class EndToEndTest : public test::ViewModelTest {
protected:
    // Hides the base class's method of the same name, so plain calls in these tests get the
    // real-time view model.
    std::unique_ptr<ScannerViewModel> makeViewModel() { return makeRealTimeViewModel(); }

    // Blocks until the list has been read; providers() is of no use to byID() before that.
    void refresh(ScannerViewModel &vm) { test::awaitTask(vm.refreshProviders(), std::chrono::seconds(60)); }
    // The base name has to be written out: a plain spinUntilDone would find this one-argument
    // method and not compile with two.
    bool spinUntilDone(ScannerViewModel &vm) { return ViewModelTest::spinUntilDone(vm, std::chrono::seconds(60)); }
};

TEST_F(EndToEndTest, AnAliasRemoteIsScannedToDoneAndANewViewModelShowsItFromTheCache)
{
    const GeneratedTree tree = generateTree(sandbox, QStringLiteral("tree"), 12, 5);
    test::writeRcloneConfig(sandbox, QStringLiteral("[tree]\ntype = alias\nremote = %1\n").arg(tree.path));
    {
        // The inner scope destroys this view model before the next one is made, so the second has
        // no tree in memory to fall back on.
        auto vm = makeViewModel();
        refresh(*vm);
        // Sampled inside the signal, at the moment done is published. A check after the wait could
        // not tell a file written before done from one written just after.
        bool fileAtDone = false;
        QObject::connect(vm.get(), &ScannerViewModelInterface::stateChanged, vm.get(), [&] {
            if (isDonePane(vm->state()))
                fileAtDone = QFile::exists(cacheFile(QStringLiteral("tree")));
        });
        vm->selectProvider(byID(vm->providers(), "tree"));
        ASSERT_TRUE(spinUntilDone(*vm));
        const auto &done = std::get<PaneDone>(vm->state());
        EXPECT_EQ(done.root->size(), tree.bytes);
        // The 1 is the root itself, which the generated counts leave out.
        EXPECT_EQ(test::nodeCount(done.root), 1 + tree.folders + tree.files);
        EXPECT_TRUE(fileAtDone);
        EXPECT_TRUE(done.cacheDate);
        EXPECT_FALSE(done.occupiedBytes) << "cloud accounts show no used bytes";
        EXPECT_EQ(vm->selectedNode(), done.root);
    }

    auto again = makeViewModel();
    refresh(*again);
    // Attached after the refresh, so the record starts with the selection.
    NotifyRecorder events(again.get());
    again->selectProvider(byID(again->providers(), "tree"));
    ASSERT_TRUE(spinUntilDone(*again));
    const auto &done = std::get<PaneDone>(again->state());
    EXPECT_EQ(done.root->size(), tree.bytes);
    ASSERT_TRUE(done.cacheDate);
    // The date shown is the file's modification time, not the time at which it was loaded.
    EXPECT_EQ(done.cacheDate->toMSecsSinceEpoch(),
              QFileInfo(cacheFile(QStringLiteral("tree"))).lastModified().toMSecsSinceEpoch());
    EXPECT_FALSE(events.of({"state"}).contains("state=checkingConfig")) << "no probe, no scan";
}

TEST_F(EndToEndTest, TheLocalDiskGoesThroughThePickerAndIsWalkedLocally)
{
    const GeneratedTree tree = generateTree(sandbox, QStringLiteral("disk"), 6, 4);
    test::writeRcloneConfig(sandbox, QStringLiteral("[mine]\ntype = local\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr disk = byID(vm->providers(), "mine");
    // An entry of type local must become the adapter that walks the disk itself.
    ASSERT_TRUE(dynamic_cast<LocalDiskAdapter *>(disk.get()));
    EXPECT_TRUE(vm->sidebarRemoteShowsInMainList(*disk));

    vm->selectProvider(disk);
    EXPECT_TRUE(vm->showLocalVolumePicker());
    EXPECT_EQ(vm->pendingLocalDiskPickerRemoteID(), "mine");
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty()) << "nothing starts before a volume is chosen";
    // "/" is the answer while no choice has been stored; the confirmation below replaces it.
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("mine")), "/");

    // The load begins here, with the chosen folder as its root, and not at the selection above.
    vm->confirmLocalDiskScan(QStringLiteral("mine"), tree.path);
    EXPECT_FALSE(vm->showLocalVolumePicker());
    EXPECT_FALSE(vm->pendingLocalDiskPickerRemoteID());
    ASSERT_TRUE(spinUntilDone(*vm));
    const auto &done = std::get<PaneDone>(vm->state());
    EXPECT_EQ(done.root->path(), tree.path);
    // The local walk adds up allocated space, while the alias test compares with the plain byte
    // count; the two can differ for the same files.
    EXPECT_EQ(done.root->size(), tree.allocated);
    EXPECT_TRUE(done.occupiedBytes) << "the used bytes of the volume behind the folder";
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("mine")), tree.path);
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("Marblethorne.localScanPath.v1.mine")), tree.path);
    // Rebuilds the stem by hand: for "/tmp/x/disk" the leading slash goes, each other slash
    // becomes "__", and the result is "mine_tmp__x__disk".
    const QString stem = QStringLiteral("mine_") + tree.path.mid(1).replace(QLatin1Char('/'), QStringLiteral("__"));
    EXPECT_TRUE(QFile::exists(cacheFile(stem)));

    // A finished tree does not keep the picker away, and the choice outlives the view model.
    vm->selectProvider(disk);
    EXPECT_TRUE(vm->showLocalVolumePicker());
    vm->cancelLocalDiskScanPicker();
    // A new view model has nothing remembered, so the path must come from the stored setting.
    auto later = makeViewModel();
    EXPECT_EQ(later->savedLocalScanPath(QStringLiteral("mine")), tree.path);
}

TEST_F(EndToEndTest, TheUnreadableFolderAdvisoryIsRaisedOncePerLocalScan)
{
    const GeneratedTree tree = generateTree(sandbox, QStringLiteral("disk"), 1, 1);
    test::writeRcloneConfig(sandbox, QStringLiteral("[mine]\ntype = local\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    // The raw pointer stays valid because the view model's list still holds the account; the test
    // does not refresh that list again.
    auto *disk = dynamic_cast<LocalDiskAdapter *>(byID(vm->providers(), "mine").get());
    ASSERT_TRUE(disk);
    vm->selectProvider(byID(vm->providers(), "mine"));
    vm->confirmLocalDiskScan(QStringLiteral("mine"), tree.path);
    ASSERT_TRUE(spinUntilDone(*vm));

    NotifyRecorder events(vm.get());
    // Makes 4 x 25 = 100 calls from four threads at once, as a walk with several workers might.
    // All threads are joined before it returns, so a drain afterwards covers every call.
    const auto callOften = [](std::function<void()> callback) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 25; ++i)
                    callback();
            });
        for (auto &thread : threads)
            thread.join();
    };
    callOften(disk->onPermissionError());
    test::drainEvents();
    EXPECT_TRUE(vm->showFullDiskAccessAdvisory());
    vm->setShowFullDiskAccessAdvisory(false); // the badge was closed
    callOften(disk->onPermissionError());
    test::drainEvents();
    EXPECT_FALSE(vm->showFullDiskAccessAdvisory()) << "the same scan raises it once";
    // Two changes for 200 calls: raised once, then closed by hand.
    EXPECT_EQ(events.of({"showFullDiskAccessAdvisory"}).size(), 2);

    vm->rescan();
    // The old tree may still be on show right after rescan(), so a done pane alone could end the
    // wait too early. The loading mark, set at once by rescan(), closes that gap.
    ASSERT_TRUE(spinUntil([&] { return vm->remoteIDsLoading().isEmpty() && isDonePane(vm->state()); }));
    callOften(disk->onPermissionError());
    test::drainEvents();
    EXPECT_TRUE(vm->showFullDiskAccessAdvisory()) << "a later scan can raise it again";
}

TEST_F(EndToEndTest, WithoutRcloneEveryAccountShowsTheMissingProgramSentence)
{
    // An empty candidate list makes rclone impossible to find for as long as this object lives.
    test::ScopedRcloneCandidates none({});
    auto vm = makeViewModel();
    refresh(*vm);
    ASSERT_EQ(vm->providers().size(), 12);
    // Built from one account and then expected for others: the sentence does not depend on which
    // account was selected.
    const QString sentence =
        ScanErrorInfo::from(MarblethorneError::rcloneNotInstalled(), *vm->providers().first()).message;
    EXPECT_EQ(sentence, "The program that connects to your cloud accounts was not found on this computer.");
    // One cloud account and the local entry, since the two could take different paths to the
    // error.
    for (const char *id : {"gdrive", "localdisk"}) {
        vm->selectProvider(byID(vm->providers(), QString::fromLatin1(id)));
        ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneError>(vm->state()); })) << id;
        EXPECT_EQ(std::get<PaneError>(vm->state()).info.message, sentence) << id;
    }
    EXPECT_FALSE(vm->showLocalVolumePicker()) << "the local placeholder is no configured remote";
}

TEST_F(EndToEndTest, WithoutRcloneAConfiguredLocalDiskShowsTheMissingProgramSentence)
{
    // The local walk needs no rclone, but its readiness probe does: the list
    // is read while rclone is there, and the program is gone by the scan.
    const GeneratedTree tree = generateTree(sandbox, QStringLiteral("disk"), 2, 2);
    test::writeRcloneConfig(sandbox, QStringLiteral("[mydisk]\ntype = local\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr disk = byID(vm->providers(), "mydisk");
    ASSERT_TRUE(disk);
    // Must come after the refresh. Taken away earlier, rclone could not have listed "mydisk", and
    // there would be no configured disk to select.
    test::ScopedRcloneCandidates none({});
    vm->selectProvider(disk);
    ASSERT_TRUE(vm->showLocalVolumePicker()) << "a configured local remote goes through the picker";
    vm->confirmLocalDiskScan(QStringLiteral("mydisk"), tree.path);
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneError>(vm->state()) && vm->remoteIDsLoading().isEmpty(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(std::get<PaneError>(vm->state()).info.message,
              "The program that connects to your cloud accounts was not found on this computer.");
    // A cache folder that was never created gives an empty list as well, so both outcomes pass.
    EXPECT_TRUE(QDir(cacheDir()).entryList(QDir::Files).isEmpty()) << "nothing was scanned, so nothing is cached";
}

TEST_F(EndToEndTest, ARescanThatFailsLeavesTheCachedTreeToBeShownAgain)
{
    const GeneratedTree tree = generateTree(sandbox, QStringLiteral("tree"), 3, 3);
    test::writeRcloneConfig(sandbox, QStringLiteral("[tree]\ntype = alias\nremote = %1\n").arg(tree.path));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr remote = byID(vm->providers(), "tree");
    vm->selectProvider(remote);
    ASSERT_TRUE(spinUntilDone(*vm));

    // The alias now points to a folder that is gone, which makes the real rclone fail without any
    // fake error.
    ASSERT_TRUE(QDir(tree.path).removeRecursively());
    vm->rescan();
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneError>(vm->state()) && vm->remoteIDsLoading().isEmpty(); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(QFile::exists(cacheFile(QStringLiteral("tree"))));

    // The files no longer exist on disk, so the full size can only come from the tree kept from
    // the first load.
    vm->selectProvider(remote);
    ASSERT_TRUE(spinUntilDone(*vm));
    EXPECT_EQ(std::get<PaneDone>(vm->state()).root->size(), tree.bytes);
}

TEST_F(EndToEndTest, CancellingACloudScanLeavesNoRcloneChild)
{
    // A larger tree than in the other tests, so that work remains when the cancel arrives.
    const GeneratedTree tree = generateTree(sandbox, QStringLiteral("tree"), 400, 1);
    test::writeRcloneConfig(sandbox, QStringLiteral("[tree]\ntype = alias\nremote = %1\n").arg(tree.path));
    auto vm = makeViewModel();
    refresh(*vm);
    vm->selectProvider(byID(vm->providers(), "tree"));
    // Three scanned folders prove that rclone is at work; a cancel before that might find no child
    // process to end. Any other pane gives a null pointer and keeps the wait going.
    ASSERT_TRUE(spinUntil([&] {
        const auto *scanning = std::get_if<PaneScanning>(&vm->state());
        return scanning && scanning->progress.foldersScanned >= 3;
    }, std::chrono::seconds(60)));
    test::awaitTask(vm->cancelScan(), std::chrono::seconds(60));
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty());
    // Checked straight after the cancel, with no further wait: the child must be gone by the time
    // cancelScan() finishes.
    test::expectNoDescendants();
}

} // namespace
} // namespace mt
