// Removing an account against the real rclone: while its scan runs, with the
// caches and settings it owns (and only those), a placeholder, and a
// `config delete` that fails (the fake rclone: real rclone does not fail it).
#include "ViewModelTestKit.h"

#include "errors/MarblethorneError.h"
#include "errors/ScanErrorInfo.h"
#include "platform/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/FakeRclone.h"
#include "support/ProcessTree.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mt {
namespace {

using test::byID;
using test::spinUntil;
using Reply = test::FakeRclone::Reply;

// Each of the four prefixes is completed with a remote ID, so the local scan root of tree is
// stored under "Marblethorne.localScanPath.v1.tree". They are spelled out here rather than shared
// with the view model, so they must match the keys it uses.
const QString kLocalKey = QStringLiteral("Marblethorne.localScanPath.v1.");
const QString kGcsKey = QStringLiteral("Marblethorne.gcsScanBucket.");
const QString kS3Key = QStringLiteral("Marblethorne.objectPrefix.s3.");
const QString kAzureKey = QStringLiteral("Marblethorne.objectPrefix.azure.");

class RemovalTest : public test::ViewModelTest {
protected:
    // The real rclone may run behind this call, hence the long limit. The task is awaited to its
    // end because byID() reads the provider list that the refresh fills.
    void refresh(ScannerViewModel &vm) { test::awaitTask(vm.refreshProviders(), std::chrono::seconds(60)); }
    void remove(ScannerViewModel &vm, const QString &id)
    {
        // The provider is looked up in the current list by its ID, so a refresh must have listed
        // the account first. A test that needs to see the state halfway through a removal calls
        // removeAccount() itself and keeps the task.
        test::awaitTask(vm.removeAccount(byID(vm.providers(), id)), std::chrono::seconds(60));
    }
    // Plants all four settings whatever the kind of the remote, so that a removal which clears too
    // much shows up as well as one which clears too little.
    void setKeys(const QString &id)
    {
        auto &defaults = UserDefaults::standard();
        defaults.setString(kLocalKey + id, QStringLiteral("/srv"));
        defaults.setString(kGcsKey + id, QStringLiteral("media"));
        defaults.setString(kS3Key + id, QStringLiteral("photos"));
        defaults.setString(kAzureKey + id, QStringLiteral("box"));
    }
    // Returns the prefixes that still hold a value for this ID, in the fixed order local, gcs, s3,
    // azure. The expected lists below are compared in order, so they must be written in that order
    // too.
    QStringList keysLeft(const QString &id) const
    {
        QStringList left;
        for (const QString &prefix : {kLocalKey, kGcsKey, kS3Key, kAzureKey}) {
            // A setting counts as left when any value is stored under its key; the value itself is
            // not compared.
            if (UserDefaults::standard().string(prefix + id))
                left << prefix;
        }
        return left;
    }
};

TEST_F(RemovalTest, AnAliasRemoteRemovedWhileItScansTakesItsCachesAndSettingsButNotThoseOfTree2)
{
    // The larger tree is the one that gets scanned: the test has to catch the scan after its third
    // folder and remove the account before the scan is through.
    const test::GeneratedTree tree = test::generateTree(sandbox, QStringLiteral("tree"), 300, 1);
    const test::GeneratedTree other = test::generateTree(sandbox, QStringLiteral("other"), 1, 1);
    test::writeRcloneConfig(sandbox, QStringLiteral("[tree]\ntype = alias\nremote = %1\n\n"
                                                    "[tree_2]\ntype = alias\nremote = %2\n")
                                         .arg(tree.path, other.path));
    // The last finished tree, a tree of an earlier scan root, and the caches
    // of tree_2, whose ID begins like the removed one.
    test::writeCacheFile(cacheDir(), QStringLiteral("tree"), test::makeTree("/", {{"old", 5}}));
    test::writeCacheFile(cacheDir(), QStringLiteral("tree_srv__media"), test::makeTree("/srv/media", {{"m", 5}}));
    // "tree_2" and "tree_2_srv" both begin with "tree_", just as "tree_srv__media" does. Deleting
    // by that prefix alone would take the files of the other remote, so these two must survive
    // while the two before them go.
    test::writeCacheFile(cacheDir(), QStringLiteral("tree_2"), test::makeTree("/", {{"keep", 5}}));
    test::writeCacheFile(cacheDir(), QStringLiteral("tree_2_srv"), test::makeTree("/srv", {{"keep", 5}}));
    setKeys(QStringLiteral("tree"));
    setKeys(QStringLiteral("tree_2"));

    auto vm = makeRealTimeViewModel();
    refresh(*vm);
    vm->selectProvider(byID(vm->providers(), "tree"));
    ASSERT_TRUE(spinUntilDone(*vm)) << "the cached tree";
    // Selecting ends in done with the planted tree, so it is this rescan that starts the scan to
    // be interrupted.
    vm->rescan();
    ASSERT_TRUE(spinUntil([&] {
        const auto *scanning = std::get_if<PaneScanning>(&vm->state());
        return scanning && scanning->progress.foldersScanned >= 3;
    }, std::chrono::seconds(60)));
    ASSERT_TRUE(vm->remoteIDsLoading().contains("tree"));
    // Proves that the planted key is the one the view model reads, and gives the last check of
    // this test its contrast: "/srv" now, "/" once the account is gone.
    ASSERT_EQ(vm->savedLocalScanPath(QStringLiteral("tree")), "/srv");

    // The task is eager: on return it waits for `config delete`.
    QCoro::Task<> removal = vm->removeAccount(byID(vm->providers(), "tree"));
    // No event has been processed since the call, so these checks see what removeAccount() did
    // before it first suspended. If the mark or the pane were cleared later, the user could still
    // act on an account that is being deleted.
    EXPECT_FALSE(vm->remoteIDsLoading().contains("tree")) << "the mark goes before rclone runs";
    EXPECT_TRUE(isIdlePane(vm->state())) << "the pane goes before rclone runs";
    EXPECT_FALSE(vm->selectedNode());
    EXPECT_TRUE(vm->configuredRemoteNames().contains("tree")) << "the list is refreshed only at the end";
    test::awaitTask(std::move(removal), std::chrono::seconds(60));

    EXPECT_FALSE(vm->accountRemovalError());
    EXPECT_FALSE(byID(vm->providers(), "tree"));
    EXPECT_THAT(vm->configuredRemoteNames(), ::testing::UnorderedElementsAre("tree_2"));
    EXPECT_FALSE(vm->activeProvider());
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_FALSE(test::rcloneConfigText(sandbox).contains("[tree]"));
    EXPECT_TRUE(test::rcloneConfigText(sandbox).contains("[tree_2]"));

    settle(); // a checkpoint of the stopped scan that was still on its way must not land
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("tree"))));
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("tree_srv__media"))));
    EXPECT_TRUE(QFile::exists(cacheFile(QStringLiteral("tree_2"))));
    EXPECT_TRUE(QFile::exists(cacheFile(QStringLiteral("tree_2_srv"))));
    EXPECT_THAT(keysLeft(QStringLiteral("tree")), ::testing::ElementsAre(kGcsKey, kS3Key, kAzureKey))
        << "an alias remote owns only its local scan root";
    EXPECT_EQ(keysLeft(QStringLiteral("tree_2")).size(), 4);
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("tree")), "/") << "the in-memory copy went too";
    test::expectNoDescendants();
}

// The held encoder forces the bad order: the checkpoint starts before the removal, but its data
// reaches the cache after the removal has cleared the files. If the late write were accepted, a
// cache file would reappear for an account that no longer exists.
TEST_F(RemovalTest, ACheckpointOfTheRemovedAccountsScanThatLandsAfterwardsIsDropped)
{
    // The scan runs in the provider that startScan() returns, yet the config must name gd as well:
    // remove() finds the account in the refreshed list, and the removal deletes this section.
    test::writeRcloneConfig(sandbox, QStringLiteral("[gd]\ntype = drive\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    auto drive = startScan(*vm);
    holdFirstCheckpoint(*drive);
    remove(*vm, QStringLiteral("gd"));
    ASSERT_FALSE(vm->accountRemovalError());
    ASSERT_FALSE(vm->configuredRemoteNames().contains("gd"));
    encoder.release();
    settle();
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("gd")))) << "the removal's clear supersedes it";
    // This test never opens the scan's gate, so a scan that stops running was cancelled and did
    // not simply finish.
    EXPECT_TRUE(spinUntil([&] { return !drive->scanRunning(); })) << "the removal cancelled the scan";
}

// One remote type and the settings that outlive its removal. The block holds the config lines that
// follow the section header, and the list must be in the order of keysLeft(). The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct KindCase {
    const char *name;
    const char *block;
    QStringList left;
};

class RemovedKindTest : public RemovalTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RemovedKindTest, OnlyTheSettingsOfItsKindAreCleared)
{
    const KindCase &c = GetParam();
    test::writeRcloneConfig(sandbox, QStringLiteral("[acct]\n%1\n").arg(QLatin1String(c.block)));
    setKeys(QStringLiteral("acct"));
    auto vm = makeViewModel();
    refresh(*vm);
    ASSERT_TRUE(vm->configuredRemoteNames().contains("acct"));
    remove(*vm, QStringLiteral("acct"));
    EXPECT_FALSE(vm->accountRemovalError());
    EXPECT_FALSE(vm->configuredRemoteNames().contains("acct"));
    EXPECT_EQ(keysLeft(QStringLiteral("acct")), c.left);
    test::expectNoDescendants();
}

// What is missing from a list is what the removal must clear. The local scan root goes in each of
// these cases; the object stores lose one key more. For s3 the list keeps gcs and azure, so the
// local and s3 keys are cleared, while webdav loses just the local one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RemovedKindTest,
    ::testing::Values(KindCase{"local", "type = local", {kGcsKey, kS3Key, kAzureKey}},
                      KindCase{"s3", "type = s3\nprovider = Cloudflare", {kGcsKey, kAzureKey}},
                      KindCase{"gcs", "type = gcs", {kS3Key, kAzureKey}},
                      KindCase{"azureblob", "type = azureblob", {kGcsKey, kS3Key}},
                      KindCase{"webdav", "type = webdav\nurl = http://127.0.0.1:9", {kGcsKey, kS3Key, kAzureKey}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemovalTest, AFailingConfigDeleteKeepsTheRemoteAndTellsWhy)
{
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    // These two replies serve both refreshes of the test, so the remote is still listed after the
    // refused delete, as it would be with a config file that could not be written.
    fake.addReply({"config", "dump"}, Reply::printing(R"({"tree": {"type": "alias", "remote": "/srv"}})"));
    fake.addReply({"listremotes"}, Reply::printing("tree:\n"));
    const QByteArray refusal = "Failed to delete config: open rclone.conf: read-only file system\n";
    fake.addReply({"config", "delete"}, Reply::failing(1, refusal));
    test::writeCacheFile(cacheDir(), QStringLiteral("tree"), test::makeTree("/srv", {{"a", 5}}));
    setKeys(QStringLiteral("tree"));

    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr tree = byID(vm->providers(), "tree");
    ASSERT_TRUE(tree);
    // Counted after the first refresh, so the removal may add exactly one call, the delete itself.
    // A refresh started by the failure would raise the count further.
    const int callsBefore = fake.calls().size();
    test::NotifyRecorder events(vm.get());
    remove(*vm, QStringLiteral("tree"));

    // The expected text is built through the app's own error mapping, so its wording may change
    // without breaking this test. What must survive any rewording is rclone's own reason, which is
    // checked separately.
    const QString expected =
        ScanErrorInfo::from(MarblethorneError::scanFailed("tree", QString::fromUtf8(refusal)), *tree).message;
    EXPECT_EQ(vm->accountRemovalError(), expected);
    EXPECT_TRUE(vm->accountRemovalError()->contains("read-only file system"));
    ASSERT_EQ(fake.calls().size(), callsBefore + 1) << "no refresh after a failure";
    // A superset match, because the call may carry further arguments besides the command and the
    // name.
    EXPECT_THAT(fake.calls().last().arguments, ::testing::IsSupersetOf({"config", "delete", "tree"}));
    // Caches and settings may go only after rclone has accepted the delete. Cleared any earlier, a
    // refusal would leave a listed account without its saved tree and scan root.
    EXPECT_TRUE(QFile::exists(cacheFile(QStringLiteral("tree"))));
    EXPECT_EQ(keysLeft(QStringLiteral("tree")).size(), 4);
    EXPECT_TRUE(vm->configuredRemoteNames().contains("tree"));
    refresh(*vm);
    EXPECT_TRUE(byID(vm->providers(), "tree")) << "still listed at the next refresh";

    // A placeholder is not removable: not even the message is touched.
    const ProviderPtr placeholder = byID(vm->providers(), "dropbox");
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(vm->canRemoveAccount(*placeholder));
    // Counted again, since the refresh just above has added calls of its own.
    const int callsThen = fake.calls().size();
    test::awaitTask(vm->removeAccount(placeholder));
    EXPECT_EQ(vm->accountRemovalError(), expected);
    EXPECT_EQ(fake.calls().size(), callsThen);

    vm->dismissAccountRemovalError();
    EXPECT_FALSE(vm->accountRemovalError());
    // The two notifications are the failure that sets the message and the dismissal that clears
    // it. The attempt on the placeholder in between must add none.
    EXPECT_EQ(events.of({"accountRemovalError"}).size(), 2) << events.all().join(' ').toStdString();
    test::expectNoDescendants();
}

} // namespace
} // namespace mt
