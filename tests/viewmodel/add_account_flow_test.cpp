// The add-account flow against the real rclone, without a window: the local
// disk through the guided road (twice: the second account is localdisk_2),
// a hand-edited block without a type under the default name, a configuration
// that cannot be read during a pick, a flow left running after the sheet was
// cancelled, the sheet's own cancel arriving before the flow's refresh, and a
// refresh held open while an add completes. Ends with the whole road of a new
// user: an empty configuration, a local disk added, scanned, and shown again
// from the cache by a new view model.
#include "FlowTestKit.h"

#include "rclone/CloudServiceCatalog.h"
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
using ::testing::HasSubstr;
using ::testing::Not;

class AddAccountFlowTest : public test::FlowTest {};

// One view model goes through the guided pick twice, so the second round meets the name the first
// one wrote to the configuration and has to take the next free one. The order of the two cases
// therefore matters.
TEST_F(AddAccountFlowTest, ALocalDiskIsAddedThroughTheGuidedRoadAndASecondOneIsLocaldisk2)
{
    auto vm = makeViewModel();
    refresh(*vm);
    struct Case {
        QString expectedName;
    };
    for (const Case &c : {Case{QStringLiteral("localdisk")}, Case{QStringLiteral("localdisk_2")}}) {
        SCOPED_TRACE(c.expectedName.toStdString());
        vm->beginAddAccount();
        EXPECT_TRUE(vm->isPresentingAddAccount());
        test::awaitTask(vm->addAccountPickService(service(QStringLiteral("localdisk"))), std::chrono::seconds(60));

        EXPECT_FALSE(vm->isPresentingAddAccount()) << "the sheet closed itself";
        EXPECT_FALSE(vm->addAccountGuidedRunning());
        EXPECT_FALSE(vm->addAccountError()) << vm->addAccountError().value_or(QString()).toStdString();
        EXPECT_FALSE(vm->addAccountPendingRemoteName());
        EXPECT_TRUE(vm->configuredRemoteNames().contains(c.expectedName));
        ASSERT_TRUE(vm->activeProvider());
        EXPECT_EQ(vm->activeProvider()->remoteID(), c.expectedName);
        EXPECT_TRUE(vm->showLocalVolumePicker()) << "a configured local disk asks for its folder";
        EXPECT_EQ(vm->pendingLocalDiskPickerRemoteID(), c.expectedName);
        // The closing bracket and the type on the next line tell the blocks apart: [localdisk_2]
        // cannot satisfy the search for [localdisk].
        EXPECT_THAT(configText().toStdString(), HasSubstr("[" + c.expectedName.toStdString() + "]\ntype = local"));
        // Dismisses this round's picker so that the next round's check is about its own request.
        vm->cancelLocalDiskScanPicker();
    }
    EXPECT_TRUE(vm->configuredRemoteNames().contains(QStringLiteral("localdisk")));
    EXPECT_TRUE(vm->daemons().servedRemoteIDs().isEmpty());
}

TEST_F(AddAccountFlowTest, AHandEditedBlockWithoutTypeUnderTheDefaultNameIsKept)
{
    // The block has a name but no type. The pick has to treat the name as taken, since creating a
    // remote under it would touch the user's own lines.
    test::writeRcloneConfig(sandbox, QStringLiteral("[localdisk]\nnote = kept by hand\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    vm->beginAddAccount();
    test::awaitTask(vm->addAccountPickService(service(QStringLiteral("localdisk"))), std::chrono::seconds(60));
    EXPECT_FALSE(vm->addAccountError());
    ASSERT_TRUE(vm->activeProvider());
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("localdisk_2"));
    EXPECT_THAT(configText().toStdString(), HasSubstr("[localdisk]\nnote = kept by hand"));
}

TEST_F(AddAccountFlowTest, APickWhoseConfigurationReadFailsCreatesNothing)
{
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    // Answers commands other than the failing dump, so the configuration read is the one step that
    // goes wrong.
    fake.setDefaultReply({});
    fake.addReply({QStringLiteral("config"), QStringLiteral("dump")},
                  {.exitCode = 1, .standardError = "Failed to load config file: permission denied\n"});
    auto vm = makeViewModel();
    for (const QString &row : {QStringLiteral("localdisk"), QStringLiteral("sftp")}) {
        SCOPED_TRACE(row.toStdString());
        vm->beginAddAccount();
        test::awaitTask(vm->addAccountPickService(service(row)), std::chrono::seconds(30));
        ASSERT_TRUE(vm->addAccountError());
        EXPECT_FALSE(vm->addAccountError()->isEmpty());
        EXPECT_TRUE(vm->isPresentingAddAccount()) << "the sheet stays with its error";
        EXPECT_FALSE(vm->addAccountGuidedRunning());
        EXPECT_FALSE(vm->addAccountPendingNativeKind());
    }
    // Searches the commands recorded over both picks, so an attempt to create a remote shows up
    // whichever row made it.
    for (const test::FakeRclone::Call &call : fake.calls())
        EXPECT_THAT(call.arguments.join(' ').toStdString(), Not(HasSubstr("create"))) << "nothing created";
}

TEST_F(AddAccountFlowTest, AFlowLeftRunningAfterCancelWritesNothingAndStartsNoPage)
{
    // The set-up's first run takes a while: the sheet is cancelled meanwhile.
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    fake.setDefaultReply({});
    fake.addReply({QStringLiteral("config"), QStringLiteral("dump")}, {.standardOutput = "{}"});
    fake.addReply({QStringLiteral("config"), QStringLiteral("paths")},
                  {.standardOutput = "Config file: " + QFile::encodeName(sandbox.rcloneConfig()) + "\n"});
    // A question without an automatic answer: the page would be the fallback.
    fake.addReply({QStringLiteral("config"), QStringLiteral("create")},
                  {.standardOutput = R"({"State":"s1","Option":{"Name":"x","Help":"?","Type":"string","Exclusive":false,"Examples":null,"Required":true}})",
                   .sleepMs = 800});
    auto vm = makeViewModel();
    vm->beginAddAccount();
    test::NotifyRecorder events(vm.get());
    // Kept as a task and not awaited yet, so the cancel below can come in the middle of the flow.
    auto pick = vm->addAccountPickService(service(QStringLiteral("box")));
    // Two recorded commands mean the flow is under way; the 800 ms sleep of the create reply keeps
    // it from ending before the cancel.
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() >= 2; }));
    vm->cancelAddAccount();
    // The cancel's own notifications are allowed. Only what follows this copy is examined: with 3
    // events here, mid(3) begins at the fourth.
    const QStringList afterCancel = events.all();
    test::awaitTask(std::move(pick), std::chrono::seconds(30));
    // Handles events still queued after the task's end, so a late write would be caught below.
    test::drainEvents();
    EXPECT_TRUE(vm->daemons().servedRemoteIDs().isEmpty()) << "no daemon";
    EXPECT_TRUE(opened.isEmpty()) << "no page";
    EXPECT_FALSE(vm->addAccountWebURL());
    EXPECT_FALSE(vm->addAccountError());
    EXPECT_FALSE(vm->addAccountGuidedRunning());
    const QStringList later = events.all().mid(afterCancel.size());
    for (const QString &event : later)
        EXPECT_THAT(event.toStdString(), Not(HasSubstr("addAccount"))) << "no field written after the cancel";
}

TEST_F(AddAccountFlowTest, TheSheetsOwnCancelBeforeTheRefreshStillEndsWithTheAccountSelected)
{
    auto vm = makeViewModel();
    refresh(*vm);
    vm->beginAddAccount();
    // The window's sheet calls cancelAddAccount whenever it goes away, also
    // when the view model closed it.
    int cancels = 0;
    // Connected after beginAddAccount(), and answering only when the property turns false. Signal
    // and slot share a thread, so the cancel runs inside the flow's own closing of the sheet,
    // before the flow goes on.
    QObject::connect(vm.get(), &ScannerViewModelInterface::isPresentingAddAccountChanged, vm.get(), [&] {
        if (!vm->isPresentingAddAccount()) {
            ++cancels;
            vm->cancelAddAccount();
        }
    });
    test::awaitTask(vm->addAccountPickService(service(QStringLiteral("localdisk"))), std::chrono::seconds(60));
    // One means the nested cancel did not announce the closed sheet again, which would have called
    // this handler recursively.
    EXPECT_EQ(cancels, 1);
    ASSERT_TRUE(spinUntil([&] { return vm->activeProvider() != nullptr; }));
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("localdisk"));
    EXPECT_TRUE(vm->showLocalVolumePicker());
    // The cancel's own refresh, coming later, keeps the selection.
    test::awaitTask(vm->refreshProviders(), std::chrono::seconds(60));
    ASSERT_TRUE(vm->activeProvider());
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("localdisk"));
}

TEST_F(AddAccountFlowTest, ARefreshHeldOpenWhileAnAddCompletesStillFindsTheNewAccount)
{
    // The first refresh has read the configuration before the remote exists
    // and waits at a readiness probe while the add completes and refreshes.
    test::writeRcloneConfig(sandbox, QStringLiteral("[held]\ntype = alias\nremote = /nowhere\n"));
    // Declared before the view model, whose factory captures it by reference, so it outlives the
    // view model.
    std::shared_ptr<test::GatedProvider> firstHeld;
    ScannerViewModel::Seams seams;
    seams.providerFactory = [&](const QString &name, const QString &type, const std::optional<QString> &title,
                                const std::optional<QString> &label, bool placeholder) -> ProviderPtr {
        // Placeholders and all other names get the real provider, so the new localdisk behaves as
        // it normally would.
        if (placeholder || name != QLatin1String("held"))
            return AccountList::defaultFactory()(name, type, title, label, placeholder);
        auto p = std::make_shared<test::GatedProvider>(name, type, name);
        // Only the first refresh's instance gets its gate closed here. A refresh after it builds
        // its own provider for held, which must not wait at a gate nobody opens.
        if (!firstHeld) {
            firstHeld = p;
            p->probeGate.close();
        }
        return p;
    };
    auto vm = makeViewModel(std::move(seams));
    auto early = vm->refreshProviders();
    // The factory may not have run yet, hence the null check. One waiter proves that the early
    // refresh has built its provider from the old configuration.
    ASSERT_TRUE(spinUntil([&] { return firstHeld && firstHeld->probeGate.waiting() == 1; }, std::chrono::seconds(30)));
    vm->beginAddAccount();
    auto pick = vm->addAccountPickService(service(QStringLiteral("localdisk")));
    // The closed sheet marks the remote as created. The pick itself is not awaited here, since its
    // remaining work may overlap the held refresh.
    ASSERT_TRUE(spinUntil([&] { return !vm->isPresentingAddAccount(); }, std::chrono::seconds(30)));
    // Opening only posts the release; the await below runs the event loop that resumes the probe.
    firstHeld->probeGate.open();
    test::awaitTask(std::move(early), std::chrono::seconds(60));
    EXPECT_FALSE(vm->activeProvider()) << "the held refresh did not know the new remote yet";
    // The pick's end brings the selection: its refresh reads the configuration with the new remote
    // in it.
    test::awaitTask(std::move(pick), std::chrono::seconds(60));
    ASSERT_TRUE(vm->activeProvider());
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("localdisk"));
    EXPECT_TRUE(vm->showLocalVolumePicker());
}

TEST_F(AddAccountFlowTest, ANewUserAddsALocalDiskScansItAndSeesItFromTheCacheNextTime)
{
    const QString folder = sandbox.makeDir(QStringLiteral("Pictures"));
    int64_t files = 0;
    // i % 4 spreads the 20 photos over 4 albums of 5: photo0, photo4, photo8, photo12 and photo16
    // go to album0.
    for (int i = 0; i < 20; ++i, ++files)
        sandbox.writeFile(QStringLiteral("Pictures/album%1/photo%2.jpg").arg(i % 4).arg(i), QByteArray(1000 + i, 'p'));
    {
        // Lives only in this block, so the second view model has to learn of the scan from what
        // was saved.
        auto vm = makeViewModel();
        refresh(*vm);
        EXPECT_TRUE(vm->configuredRemoteNames().isEmpty());
        vm->beginAddAccount();
        test::awaitTask(vm->addAccountPickService(service(QStringLiteral("localdisk"))), std::chrono::seconds(60));
        ASSERT_TRUE(vm->showLocalVolumePicker());
        vm->confirmLocalDiskScan(QStringLiteral("localdisk"), folder);
        ASSERT_TRUE(spinUntilDone(*vm));
        // The root, 4 albums and 20 photos: 25 nodes.
        EXPECT_EQ(test::nodeCount(std::get<PaneDone>(vm->state()).root), 1 + 4 + files);
    }
    auto vm = makeViewModel();
    refresh(*vm);
    vm->selectProvider(byID(vm->providers(), QStringLiteral("localdisk")));
    ASSERT_TRUE(vm->showLocalVolumePicker());
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("localdisk")), folder);
    // Started after the selection, so it records just the load that the confirmation sets off.
    test::NotifyRecorder events(vm.get());
    vm->confirmLocalDiskScan(QStringLiteral("localdisk"), folder);
    ASSERT_TRUE(spinUntilDone(*vm));
    const auto &done = std::get<PaneDone>(vm->state());
    EXPECT_TRUE(done.cacheDate) << "from the cache";
    EXPECT_EQ(test::nodeCount(done.root), 1 + 4 + files);
    EXPECT_FALSE(events.of({"state"}).contains("state=checkingConfig")) << "no probe, no scan";
}

} // namespace
} // namespace mt
