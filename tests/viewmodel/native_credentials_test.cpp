// Native credential accounts against the real rclone and `rclone serve sftp`:
// picked in the add-account sheet (its empty remote), saved, handed back and
// scanned to the end, also when the sheet's close comes before the refresh;
// saved from the needs-setup pane; and the view model's credential
// operations (a failure refreshes nothing; the Google Cloud Storage bucket is
// stored only when its configuration succeeded).
#include "ViewModelTestKit.h"

#include "errors/MarblethorneError.h"
#include "errors/ScanErrorInfo.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/RcloneRemoteStubs.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/ProcessTree.h"
#include "support/TestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace mt {
namespace {

using test::byID;
using test::spinUntil;

// Starts with a dash and holds markup: stored and sent exactly as typed.
const QString kPassword = QStringLiteral("-p<b>w</b>&amp;");

// Fixture for the credential tests. The rclone server belongs to the fixture and not to a test, so
// it also ends when an assertion leaves a test early.
class NativeCredentialsTest : public test::ViewModelTest {
protected:
    // The server goes first: a running `rclone serve` is itself a child process and would make the
    // check for leftover descendants fail.
    void TearDown() override
    {
        server.reset();
        test::expectNoDescendants();
    }
    // Waits until the refresh has finished, so the account list can be read straight afterwards.
    void refresh(ScannerViewModel &vm) { test::awaitTask(vm.refreshProviders(), std::chrono::seconds(60)); }
    // `rclone serve sftp` of a small folder, user "me" with kPassword.
    int startSftp()
    {
        served = sandbox.makeDir(QStringLiteral("served"));
        sandbox.writeFile(QStringLiteral("served/hello.txt"), QByteArray(1200, 'h'));
        sandbox.writeFile(QStringLiteral("served/sub/deep.bin"), QByteArray(34000, 'x'));
        const int port = test::freeLoopbackPort();
        // EXPECT and not ASSERT, because googletest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_NE(port, 0);
        // The password is joined to its flag with an equals sign, which keeps its leading dash
        // inside a single argument. No shell is shown in between, so the markup is not quoted.
        server = std::make_unique<test::TestServer>(
            QStringLiteral("/usr/bin/rclone"),
            QStringList{"serve", "sftp", served, "--addr", "127.0.0.1:" + QString::number(port), "--user", "me",
                        "--pass=" + kPassword});
        // The process exists before it listens. Without this wait, a save or scan could reach the
        // port too early and be refused; the server's own output explains a failure.
        EXPECT_TRUE(test::waitForTcpPort(port)) << server->output().toStdString();
        return port;
    }
    // The served tree as the scan should have found it.
    void expectServedTree(const PaneState &pane)
    {
        // Guards the std::get below, which throws when the variant holds another state. It leaves
        // only this helper, so the calling test goes on.
        ASSERT_TRUE(isDonePane(pane));
        const FileNodePtr root = std::get<PaneDone>(pane).root;
        QStringList names;
        for (const FileNodePtr &child : root->children())
            names << child->name();
        // Children are compared in order: sub holds 34000 bytes and so comes before hello.txt with
        // 1200.
        EXPECT_EQ(names, (QStringList{"sub", "hello.txt"})) << "largest first";
        // The root adds up both levels, 1200 + 34000 = 35200, and the folder sub contributes no
        // bytes of its own.
        EXPECT_EQ(root->size(), 1200 + 34000);
    }

    QString served;
    // Null in tests that serve nothing; resetting it in TearDown is then a no-op.
    std::unique_ptr<test::TestServer> server;
};

TEST_F(NativeCredentialsTest, SftpCredentialsSavedOnAnEmptyRemoteMakeItReadyAndItScansToDone)
{
    const int port = startSftp();
    // The remote has a type but no options, and must exist before the first refresh for the list
    // to contain it.
    test::awaitTask(RcloneRemoteStubs::ensureRemoteStubExists("sftp", "sftp", {}));
    auto vm = makeRealTimeViewModel();
    refresh(*vm);
    ASSERT_TRUE(vm->configuredRemoteNames().contains("sftp"));
    // The fallback is true here and false after the save, each the opposite of what is expected,
    // so a missing entry fails both checks.
    EXPECT_FALSE(vm->sidebarRemoteReadyForUse().value("sftp", true)) << "an empty remote is not ready";

    // Created after the first refresh, so it records only what the save and its own refresh
    // announce.
    test::NotifyRecorder events(vm.get());
    const std::optional<QString> failure = test::awaitTask(
        vm->applySFTPNativeCredentials("sftp", "127.0.0.1", port, "me", kPassword, std::nullopt),
        std::chrono::seconds(60));
    EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    EXPECT_TRUE(vm->sidebarRemoteReadyForUse().value("sftp", false)) << "the list was refreshed";
    EXPECT_THAT(events.of({"state", "activeProvider", "selectedNode", "isPresentingAddAccount"}), ::testing::IsEmpty())
        << "no pane, selection or sheet changes";

    // The provider is looked up after the save, and so comes from the refreshed list.
    vm->selectProvider(byID(vm->providers(), "sftp"));
    ASSERT_TRUE(spinUntilDone(*vm, std::chrono::seconds(60))) << test::describePane(vm->state()).toStdString();
    expectServedTree(vm->state());
}

// Returns the first row of the type. A missing row is recorded as a failure and yields an empty
// definition, since a function with a result cannot use ASSERT.
CloudServiceDefinition catalogueRow(const QString &rcloneType)
{
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices())
        if (row.rcloneType == rcloneType)
            return row;
    ADD_FAILURE() << "no catalogue row of type " << rcloneType.toStdString();
    return {};
}

TEST_F(NativeCredentialsTest, AnSftpAccountAddedInTheSheetIsSelectedAndScannedAlthoughTheSheetsCloseComesFirst)
{
    const int port = startSftp();
    // "sftp" is taken by a block without a type: the new remote gets the next name.
    test::writeRcloneConfig(sandbox, QStringLiteral("[sftp]\nhost = elsewhere\n"));
    auto vm = makeRealTimeViewModel();
    refresh(*vm);
    vm->beginAddAccount();
    ASSERT_TRUE(vm->isPresentingAddAccount());
    // Picking the service already writes the typed but empty remote; its name stays pending until
    // the form hands it back.
    test::awaitTask(vm->addAccountPickService(catalogueRow(QStringLiteral("sftp"))), std::chrono::seconds(60));
    ASSERT_FALSE(vm->addAccountError()) << vm->addAccountError()->toStdString();
    ASSERT_EQ(vm->addAccountPendingRemoteName(), "sftp_2");
    ASSERT_TRUE(vm->addAccountPendingUsesNativeForm());
    EXPECT_TRUE(test::rcloneConfigText(sandbox).contains("[sftp_2]\ntype = sftp"))
        << "the empty remote the form fills";
    EXPECT_TRUE(test::rcloneConfigText(sandbox).contains("[sftp]\nhost = elsewhere")) << "the block stays";

    // What the form does on "Save and add account", then its hand-back and,
    // at once, the dismissal of the sheet that the view model just closed.
    const std::optional<QString> failure = test::awaitTask(
        vm->applySFTPNativeCredentials("sftp_2", "127.0.0.1", port, "me", kPassword, std::nullopt),
        std::chrono::seconds(60));
    ASSERT_FALSE(failure) << failure->toStdString();
    EXPECT_TRUE(vm->isPresentingAddAccount()) << "saving alone leaves the sheet open";
    // The hand-back closes the sheet and clears the pending fields at once, while the selection
    // follows only after a refresh. That gap is what the cancel below falls into.
    vm->completeNativeAddAccount(QStringLiteral("sftp_2"));
    EXPECT_FALSE(vm->isPresentingAddAccount());
    EXPECT_FALSE(vm->addAccountPendingRemoteName());
    EXPECT_FALSE(vm->addAccountPendingNativeKind());
    vm->cancelAddAccount();

    // The active provider is tested for null first, because nothing is selected until the
    // hand-back's refresh is through.
    ASSERT_TRUE(spinUntil([&] { return vm->activeProvider() && vm->activeProvider()->remoteID() == "sftp_2"; },
                          std::chrono::seconds(30)))
        << "the sheet's cancel does not undo the selection";
    ASSERT_TRUE(spinUntilDone(*vm, std::chrono::seconds(60))) << test::describePane(vm->state()).toStdString();
    expectServedTree(vm->state());
    // Asked again after the scan, to show that the late cancel did not move the selection
    // meanwhile.
    EXPECT_EQ(vm->activeProvider()->remoteID(), "sftp_2");
}

TEST_F(NativeCredentialsTest, AHandBackForARemoteTheListLacksClosesTheSheetAndSelectsNothing)
{
    auto vm = makeViewModel();
    refresh(*vm);
    vm->beginAddAccount();
    // No remote of this name was created, so the refresh that follows finds nothing to select.
    vm->completeNativeAddAccount(QStringLiteral("gone"));
    EXPECT_FALSE(vm->isPresentingAddAccount());
    test::awaitTask(vm->refreshProviders(), std::chrono::seconds(60)); // runs after the hand-back's refresh
    settle();
    EXPECT_FALSE(vm->activeProvider());
    EXPECT_TRUE(isIdlePane(vm->state()));
}

TEST_F(NativeCredentialsTest, AnSftpAccountSavedFromTheNeedsSetupPaneIsScanned)
{
    const int port = startSftp();
    // A type without a host is enough to be listed but not to be ready, so selecting it leads to
    // the setup pane instead of a scan.
    test::writeRcloneConfig(sandbox, QStringLiteral("[nas]\ntype = sftp\n"));
    auto vm = makeRealTimeViewModel();
    refresh(*vm);
    vm->selectProvider(byID(vm->providers(), "nas"));
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneNeedsSetup>(vm->state()); },
                          std::chrono::seconds(30)));

    const std::optional<QString> failure = test::awaitTask(
        vm->applySFTPNativeCredentials("nas", "127.0.0.1", port, "me", kPassword, std::nullopt),
        std::chrono::seconds(60));
    ASSERT_FALSE(failure) << failure->toStdString();
    EXPECT_TRUE(std::holds_alternative<PaneNeedsSetup>(vm->state())) << "the pane waits for the form's hand-back";
    // Looked up anew, as the save has refreshed the list since the account was selected.
    vm->finishSetup(byID(vm->providers(), "nas"));
    ASSERT_TRUE(spinUntilDone(*vm, std::chrono::seconds(60))) << test::describePane(vm->state()).toStdString();
    expectServedTree(vm->state());
    EXPECT_EQ(vm->activeProvider()->remoteID(), "nas");
}

TEST_F(NativeCredentialsTest, AFailedSaveRefreshesNothingAndComesBackAsTheAddAccountMessage)
{
    auto vm = makeViewModel();
    refresh(*vm);
    test::NotifyRecorder events(vm.get());
    // The empty user name is what makes this save fail; the host and port are filled in.
    const std::optional<QString> failure = test::awaitTask(
        vm->applySFTPNativeCredentials("nas", "127.0.0.1", 22, "", kPassword, std::nullopt));
    ASSERT_TRUE(failure);
    // The expected text is built through the same message function, so the test pins which error
    // is reported. The check after it makes sure the detail survives that wrapping.
    EXPECT_EQ(*failure, ScanErrorInfo::addAccountFlowMessage(
                            MarblethorneError::scanFailed("nas", QStringLiteral("Enter host and username."))));
    EXPECT_TRUE(failure->contains("Enter host and username."));
    EXPECT_THAT(events.all(), ::testing::IsEmpty());
}

// One outcome of a save: whether the key file exists, the bucket stored afterwards and whether the
// remote is then listed. The name becomes the test's suffix.
struct GcsCase {
    const char *name;
    bool keyFileExists;
    const char *storedAfter;
    bool listed;
};

class GcsBucketTest : public NativeCredentialsTest, public ::testing::WithParamInterface<GcsCase> {};

TEST_P(GcsBucketTest, TheBucketIsStoredOnlyAfterTheConfigurationSucceeded)
{
    const GcsCase &c = GetParam();
    // Both cases pass this path; only the existence of the file differs.
    const QString key = sandbox.path(QStringLiteral("key.json"));
    if (c.keyFileExists)
        sandbox.writeFile(QStringLiteral("key.json"), R"({"type": "service_account"})");
    // An earlier bucket makes the failing case meaningful: "old" must still be there, where an
    // empty store could not show an overwrite.
    GCSScanSettings::setStoredBucket(QStringLiteral("old"), QStringLiteral("gcs"));
    auto vm = makeViewModel();
    refresh(*vm);
    // The bucket is passed with padding: " media\n" is expected back as "media".
    const std::optional<QString> failure = test::awaitTask(
        vm->applyGCSNativeCredentials("gcs", " media\n", std::nullopt, key, std::nullopt), std::chrono::seconds(60));
    EXPECT_EQ(failure.has_value(), !c.keyFileExists);
    EXPECT_EQ(GCSScanSettings::storedBucket(QStringLiteral("gcs")), QString::fromLatin1(c.storedAfter));
    EXPECT_EQ(vm->configuredRemoteNames().contains("gcs"), c.listed) << "refreshed only on success";
}

// With the name generator the cases end in /Saved and /KeyFileMissing instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P(Keys, GcsBucketTest,
                         ::testing::Values(GcsCase{"Saved", true, "media", true},
                                           GcsCase{"KeyFileMissing", false, "old", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace mt
