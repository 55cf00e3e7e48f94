// The account list from the real rclone configuration: its order, the
// placeholders, readiness, start-up maintenance, the pruning of remotes that
// went away and the coalescing of overlapping refreshes.
#include "ViewModelTestKit.h"

#include "errors/MarblethorneError.h"
#include "platform/UserDefaults.h"
#include "rclone/GoogleDriveAdapter.h"
#include "rclone/DropboxAdapter.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/CloudServiceCatalog.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/FakeRclone.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace mt {
namespace {

using ::testing::ElementsAre;
using test::GatedProvider;
using test::NotifyRecorder;
using test::byID;
using test::spinUntil;

// The stored flag that makes the purge a one-time step. It stays unset while rclone is missing or
// a deletion fails, so a later refresh tries again.
const QString kPurgeFlag = QStringLiteral("Marblethorne.didPurgeQxUnderscoreTestRemotes.v1");

// Keeps the order of the list, which the tests compare along with the names.
QStringList idsOf(const ProviderList &list)
{
    QStringList ids;
    for (const ProviderPtr &p : list)
        ids.append(p->remoteID());
    return ids;
}

QStringList titlesOf(const ProviderList &list)
{
    QStringList titles;
    for (const ProviderPtr &p : list)
        titles.append(p->displayName());
    return titles;
}

// Gated stand-ins for the configured remotes, real providers for the placeholders.
struct FakeAccounts {
    // Every provider built for a remote, oldest first. A refresh builds new ones, so the length of
    // an entry also tells how many runs there were.
    std::map<QString, std::vector<std::shared_ptr<GatedProvider>>> made;
    std::function<void(GatedProvider &)> prepare;

    // The returned function captures this object, which must therefore outlive the view model. The
    // tests declare it first, so it is destroyed last.
    AccountList::ProviderFactory factory()
    {
        return [this](const QString &name, const QString &type, const std::optional<QString> &title,
                      const std::optional<QString> &label, bool placeholder) -> ProviderPtr {
            // Placeholders are not recorded in made, which therefore holds configured remotes
            // only.
            if (placeholder)
                return AccountList::defaultFactory()(name, type, title, label, placeholder);
            auto p = std::make_shared<GatedProvider>(name, type, name);
            if (prepare)
                prepare(*p);
            made[name].push_back(p);
            return p;
        };
    }
    std::shared_ptr<GatedProvider> last(const QString &name) { return made.at(name).back(); }
};

class RefreshTest : public test::ViewModelTest {
protected:
    void refresh(ScannerViewModel &vm) { test::awaitTask(vm.refreshProviders(), std::chrono::seconds(60)); }
};

TEST_F(RefreshTest, AnEmptyConfigurationListsTheTwelvePlaceholders)
{
    // An empty file leaves no remotes, so everything in the list below is a placeholder.
    test::writeRcloneConfig(sandbox, QString());
    auto vm = makeViewModel();
    refresh(*vm);
    EXPECT_THAT(idsOf(vm->providers()),
                ElementsAre("gdrive", "dropbox", "onedrive", "localdisk", "s3", "r2", "gcs", "azureblob", "box", "mega",
                            "sftp", "ftp"));
    EXPECT_THAT(titlesOf(vm->providers()),
                ElementsAre("Google Drive", "Dropbox", "OneDrive", "Local disk", "Amazon S3", "Cloudflare R2",
                            "Google Cloud Storage", "Azure Blob Storage", "Box", "MEGA", "SFTP", "FTP"));
    // Placeholders appear in the list but count neither as configured remotes nor as present
    // types, and get no readiness entry.
    EXPECT_TRUE(vm->configuredRemoteNames().isEmpty());
    EXPECT_TRUE(vm->backendTypesPresentInRclone().isEmpty());
    EXPECT_TRUE(vm->sidebarRemoteReadyForUse().isEmpty());
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_FALSE(vm->activeProvider());
    QStringList mainList;
    for (const ProviderPtr &p : vm->providers()) {
        EXPECT_FALSE(vm->canRemoveAccount(*p)) << p->remoteID().toStdString();
        EXPECT_FALSE(vm->canAddAnotherAccount(*p));
        if (vm->sidebarRemoteShowsInMainList(*p))
            mainList.append(p->remoteID());
    }
    // Only these two of the twelve show in the main list while nothing is configured.
    EXPECT_THAT(mainList, ElementsAre("dropbox", "localdisk"));
}

TEST_F(RefreshTest, RemotesComeInCatalogueOrderWithTheirTitles)
{
    // The file has b before a, while the list is expected to have a first: remotes of one service
    // are sorted by name, not by their place in the file.
    test::writeRcloneConfig(sandbox, QStringLiteral("[b]\ntype = drive\n\n[a]\ntype = drive\n\n[work]\ntype = dropbox\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    EXPECT_THAT(idsOf(vm->providers()).mid(0, 4), ElementsAre("a", "b", "work", "onedrive"));
    EXPECT_THAT(titlesOf(vm->providers()).mid(0, 3), ElementsAre("Google Drive (a)", "Google Drive (b)", "Dropbox (work)"));
    // Three remotes and ten placeholders: the twelve less those of Drive and Dropbox, which now
    // have real accounts.
    EXPECT_EQ(vm->providers().size(), 13);
    EXPECT_FALSE(byID(vm->providers(), QStringLiteral("gdrive"))) << "no Drive placeholder";
    EXPECT_FALSE(byID(vm->providers(), QStringLiteral("dropbox")));
    // The type also decides the class: position 0 is the Drive remote a, position 2 the Dropbox
    // remote work.
    EXPECT_TRUE(dynamic_cast<GoogleDriveAdapter *>(vm->providers().at(0).get()));
    EXPECT_TRUE(dynamic_cast<DropboxAdapter *>(vm->providers().at(2).get()));
    EXPECT_EQ(vm->configuredRemoteNames(), (QSet<QString>{"a", "b", "work"}));
    EXPECT_EQ(vm->backendTypesPresentInRclone(), (QSet<QString>{"drive", "dropbox"}));
    EXPECT_EQ(vm->sidebarRemoteReadyForUse().size(), 3);
    EXPECT_TRUE(vm->canRemoveAccount(*vm->providers().at(0)));
    EXPECT_TRUE(vm->canAddAnotherAccount(*vm->providers().at(0)));
}

TEST_F(RefreshTest, S3RemotesAreSplitByTheirProvider)
{
    test::writeRcloneConfig(sandbox, QStringLiteral("[plain]\ntype = s3\n\n[aws]\ntype = s3\nprovider = AWS\n\n"
                                                    "[cf]\ntype = s3\nprovider = Cloudflare\n\n"
                                                    "[other]\ntype = s3\nprovider = Minio\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderList &list = vm->providers();
    // The missing provider counts as Amazon, so plain stands beside aws and cf takes the place of
    // R2. Minio fits neither row and goes to the end: four remotes and ten placeholders.
    EXPECT_THAT(idsOf(list), ElementsAre("gdrive", "dropbox", "onedrive", "localdisk", "aws", "plain", "cf", "gcs",
                                         "azureblob", "box", "mega", "sftp", "ftp", "other"));
    EXPECT_EQ(byID(list, "aws")->displayName(), "Amazon S3 (aws)");
    EXPECT_EQ(byID(list, "plain")->displayName(), "Amazon S3 (plain)");
    EXPECT_EQ(byID(list, "cf")->displayName(), "Cloudflare R2 (cf)");
    // Placed apart from the Amazon accounts, yet still titled like them.
    EXPECT_EQ(byID(list, "other")->displayName(), "Amazon S3 (other)");
}

TEST_F(RefreshTest, APlaceholderNeverTakesTheNameOfAnotherServicesRemote)
{
    // An S3 remote named like Dropbox's default while no Dropbox remote exists.
    test::writeRcloneConfig(sandbox, QStringLiteral("[dropbox]\ntype = s3\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderList &list = vm->providers();
    EXPECT_EQ(byID(list, "dropbox")->displayName(), "Amazon S3 (dropbox)");
    // The default name is taken, so the placeholder moves on to the next free one. Title and type
    // stay those of Dropbox.
    const ProviderPtr placeholder = byID(list, "dropbox_2");
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->displayName(), "Dropbox");
    EXPECT_EQ(placeholder->rcloneType(), "dropbox");
    QStringList ids = idsOf(list);
    // A set drops duplicates, so equal sizes prove that no ID occurs twice. Lookups by ID such as
    // byID depend on that.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "every remote ID once";
    EXPECT_FALSE(vm->canRemoveAccount(*placeholder));
    EXPECT_TRUE(vm->canRemoveAccount(*byID(list, "dropbox")));
    // The placeholder keeps its place in the main list under the changed name.
    EXPECT_TRUE(vm->sidebarRemoteShowsInMainList(*placeholder));
}

TEST_F(RefreshTest, ARemoteNameHoldingAColonIsLeftOut)
{
    // rclone separates a remote's name from the path with a colon, so a:b could not be told from
    // the path b on a remote a.
    test::writeRcloneConfig(sandbox, QStringLiteral("[a:b]\ntype = alias\nremote = /tmp\n\n[ok]\ntype = alias\nremote = /tmp\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    EXPECT_TRUE(byID(vm->providers(), "ok"));
    EXPECT_FALSE(byID(vm->providers(), "a:b"));
    EXPECT_EQ(vm->configuredRemoteNames(), QSet<QString>{"ok"});
}

TEST_F(RefreshTest, ReadinessIsProbedOneAtATimeAndAFailureIsNotReady)
{
    test::writeRcloneConfig(sandbox, QStringLiteral("[a]\ntype = drive\n\n[b]\ntype = drive\n\n[disk]\ntype = local\n"));
    FakeAccounts accounts;
    accounts.prepare = [](GatedProvider &p) {
        if (p.remoteID() == u"a") {
            p.probeGate.close();
            p.probeError = std::make_exception_ptr(MarblethorneError::rcloneNotInstalled());
        }
    };
    ScannerViewModel::Seams seams;
    seams.providerFactory = accounts.factory();
    auto vm = makeViewModel(std::move(seams));
    bool finished = false;
    // The pointers are parameters and not captures, because a coroutine keeps its parameters in
    // its own frame, while captures live in the lambda object.
    auto refreshing = [](ScannerViewModel *vm, bool *done) -> QCoro::Task<> {
        co_await vm->refreshProviders();
        *done = true;
    };
    // Not awaited: the test has to look around while the refresh is held at the closed gate.
    refreshing(vm.get(), &finished);
    ASSERT_TRUE(spinUntil([&] { return accounts.made.count("a") && accounts.last("a")->probeCount == 1; }, std::chrono::seconds(30)));
    // Gives a second probe the chance to start, so that the zero below means something.
    test::drainEvents();
    EXPECT_EQ(accounts.last("b")->probeCount, 0) << "never two probes at once";
    accounts.last("a")->probeGate.open();
    ASSERT_TRUE(spinUntil([&] { return finished; }, std::chrono::seconds(30)));
    EXPECT_EQ(accounts.last("b")->probeCount, 1);
    EXPECT_EQ(accounts.last("disk")->probeCount, 0) << "the local disk is ready without a probe";
    // The error thrown by a becomes a plain false and does not stop the refresh, as b after it
    // still gets its answer.
    EXPECT_EQ(vm->sidebarRemoteReadyForUse(), (RemoteReadinessTable{{"a", false}, {"b", true}, {"disk", true}}));
    EXPECT_FALSE(vm->sidebarRemoteShowsInMainList(*byID(vm->providers(), "a")));
    EXPECT_TRUE(vm->sidebarRemoteShowsInMainList(*byID(vm->providers(), "b")));
}

// The parameter chooses how the cancelled scan ends: false for throwing, true for returning its
// partial tree.
class PrunedLoadTest : public RefreshTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PrunedLoadTest, ARemoteDeletedOutsideWhileItsLoadRunsLeavesNothingBehind)
{
    // With the parameter set the scan ends like the local walk: it returns the
    // tree it has instead of throwing, and only the load's token tells that
    // it was cancelled.
    const bool returnsTree = GetParam();
    test::writeRcloneConfig(sandbox, QStringLiteral("[gd]\ntype = drive\n"));
    FakeAccounts accounts;
    accounts.prepare = [&](GatedProvider &p) { p.returnsTreeWhenCancelled = returnsTree; };
    ScannerViewModel::Seams seams;
    seams.providerFactory = accounts.factory();
    auto vm = makeViewModel(std::move(seams));
    refresh(*vm);
    const auto gd = accounts.last("gd");
    vm->selectProvider(byID(vm->providers(), "gd"));
    ASSERT_TRUE(spinUntil([&] { return gd->scanCount() == 1; }));
    // A partial result is reported first, so there is a tree under way that could wrongly be kept.
    gd->addFile(QStringLiteral("a"), 1);
    gd->reportFromWorker(test::progressOf(1));
    test::drainEvents();

    // Emptying the file stands for a deletion made outside the application; the view model learns
    // of it only at the next refresh.
    test::writeRcloneConfig(sandbox, QString());
    NotifyRecorder events(vm.get());
    refresh(*vm);
    ASSERT_TRUE(spinUntil([&] { return !gd->scanRunning(); }));
    // That nothing arrives cannot be waited for, so five rounds of 20 ms, about 100 ms, give a
    // late result the time to show itself.
    for (int i = 0; i < 5; ++i) {
        test::drainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(vm->activeProvider());
    EXPECT_FALSE(vm->selectedNode());
    EXPECT_TRUE(isIdlePane(vm->state()));
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty());
    // The recorded events also reveal a pane that was done for a moment and then replaced, which
    // the final state would hide.
    EXPECT_FALSE(events.of({"state"}).join(' ').contains(QStringLiteral("done")));
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("gd")))) << "a cancelled scan writes no final tree";
    // With gd gone, the Drive placeholder is back and the list has its twelve entries again.
    EXPECT_EQ(vm->providers().size(), 12);
}

INSTANTIATE_TEST_SUITE_P(Scans, PrunedLoadTest, ::testing::Bool());

TEST_F(RefreshTest, ASecondVolumeConfirmedWhileTheFirstLoadRunsEndsTheFirst)
{
    test::writeRcloneConfig(sandbox, QStringLiteral("[disk]\ntype = local\n"));
    FakeAccounts accounts;
    ScannerViewModel::Seams seams;
    seams.providerFactory = accounts.factory();
    auto vm = makeViewModel(std::move(seams));
    refresh(*vm);
    const auto disk = accounts.last("disk");
    // Selecting a local disk asks for a volume first; the scan starts only when one is confirmed.
    vm->selectProvider(byID(vm->providers(), "disk"));
    ASSERT_TRUE(vm->showLocalVolumePicker());
    vm->confirmLocalDiskScan(QStringLiteral("disk"), QStringLiteral("/srv/one"));
    ASSERT_TRUE(spinUntil([&] { return disk->scanCount() == 1; }));
    EXPECT_EQ(disk->request().path, "/srv/one");

    vm->confirmLocalDiskScan(QStringLiteral("disk"), QStringLiteral("/srv/two"));
    // Both conditions are awaited together, because the second scan may begin before the first has
    // wound down. Two started and one running means that one of them has ended.
    ASSERT_TRUE(spinUntil([&] { return disk->scanCount() == 2 && disk->runningScans() == 1; }));
    // Requests are counted from 0, so this is the second one; the call without a number above
    // reads the first.
    EXPECT_EQ(disk->request(1).path, "/srv/two");
    test::awaitTask(vm->cancelScan()); // the second load is the one that can be stopped
    EXPECT_FALSE(disk->scanRunning());
}

TEST_F(RefreshTest, APaddedCatalogueTypeIsRewrittenOnce)
{
    // rclone trims what it reads from its file, so only a scripted rclone can
    // hand out a padded type.
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    test::FakeRclone::Reply dump;
    // Trimmed, "drive\n" is a catalogue type and gets corrected in the configuration. " zzz " is
    // unknown to the catalogue, so it is trimmed for display but never written back.
    dump.standardOutput = R"({"x": {"type": "drive\n"}, "y": {"type": " zzz "}})";
    fake.addReply({"config", "dump"}, dump);
    auto vm = makeViewModel();
    refresh(*vm);
    QList<QStringList> updates;
    for (const auto &call : fake.calls()) {
        if (call.arguments.mid(0, 2) == QStringList{"config", "update"})
            updates.append(call.arguments);
    }
    // Exactly one update, for x. The double dash ends the options, so a remote name beginning with
    // a dash could not be read as one.
    EXPECT_THAT(updates, ElementsAre(QStringList{"config", "update", "--non-interactive", "--", "x", "type", "drive"}));
    EXPECT_EQ(byID(vm->providers(), "x")->displayName(), "Google Drive (x)");
    // A type outside the catalogue comes after all the catalogue's services and is titled by its
    // bare type.
    EXPECT_EQ(vm->providers().last()->remoteID(), "y");
    EXPECT_EQ(vm->providers().last()->displayName(), "zzz (y)");
    EXPECT_EQ(vm->backendTypesPresentInRclone(), (QSet<QString>{"drive", "zzz"}));
}

TEST_F(RefreshTest, LeftoverTestRemotesArePurgedOnceAndOnlyBareOnes)
{
    // Only qx_stub has both the prefix and no settings besides its type. qx_real is spared for its
    // client_id, keep for its name.
    test::writeRcloneConfig(sandbox, QStringLiteral("[qx_stub]\ntype = drive\n\n[qx_real]\ntype = drive\nclient_id = x\n\n"
                                                    "[keep]\ntype = drive\n"));
    auto vm = makeViewModel();
    {
        // Within this block no rclone can be found. The flag must stay unset, or the refresh after
        // the block would skip the purge.
        test::ScopedRcloneCandidates none({});
        refresh(*vm);
        EXPECT_FALSE(UserDefaults::standard().boolValue(kPurgeFlag)) << "without rclone nothing is tried";
    }
    refresh(*vm);
    EXPECT_EQ(vm->configuredRemoteNames(), (QSet<QString>{"qx_real", "keep"}));
    EXPECT_TRUE(UserDefaults::standard().boolValue(kPurgeFlag));

    // This remote would qualify for the purge, so its survival shows that the flag alone now
    // prevents it.
    test::writeRcloneConfig(sandbox, QStringLiteral("[qx_new]\ntype = drive\n"));
    refresh(*vm);
    EXPECT_EQ(vm->configuredRemoteNames(), QSet<QString>{"qx_new"}) << "purged once, never again";
}

TEST_F(RefreshTest, AFailedDeletionLeavesThePurgeToBeTriedAgainAtTheNextRefresh)
{
    // Real rclone deletes what it is asked to; only a scripted one refuses.
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    test::FakeRclone::Reply dump;
    // The dump is fixed and names qx_stub even after a deletion, so the flag is the only thing
    // that can stop further attempts.
    dump.standardOutput = R"({"qx_stub": {"type": "drive"}, "keep": {"type": "drive"}})";
    fake.addReply({"config", "dump"}, dump);
    test::FakeRclone::Reply refused;
    refused.exitCode = 1;
    refused.standardError = "Failed to delete config: permission denied\n";
    fake.addReply({"config", "delete"}, refused);
    // Reads the recorded calls afresh each time, so it can be used again after every refresh.
    const auto deletions = [&] {
        QList<QStringList> asked;
        for (const auto &call : fake.calls()) {
            if (call.arguments.mid(0, 2) == QStringList{"config", "delete"})
                asked.append(call.arguments);
        }
        return asked;
    };
    auto vm = makeViewModel();
    refresh(*vm);
    // The one deletion asked for is that of the bare leftover; keep is not touched.
    EXPECT_THAT(deletions(), ElementsAre(QStringList{"config", "delete", "--", "qx_stub"}));
    EXPECT_FALSE(UserDefaults::standard().boolValue(kPurgeFlag)) << "a deletion that failed is no purge";
    EXPECT_TRUE(byID(vm->providers(), "keep")) << "the refresh goes on after the failed deletion";

    // Drops the refusal but not the record of calls, so the counts below include the first
    // attempt.
    fake.clearReplies();
    fake.addReply({"config", "dump"}, dump);
    refresh(*vm);
    EXPECT_EQ(deletions().size(), 2) << "tried again";
    EXPECT_TRUE(UserDefaults::standard().boolValue(kPurgeFlag));
    // The dump still offers qx_stub, yet the count stays at two because the flag is now set.
    refresh(*vm);
    EXPECT_EQ(deletions().size(), 2) << "once it succeeded, never again";
}

TEST_F(RefreshTest, AProbeThatFailsForRealIsNotReadyAndTheRemotesAfterItAreStillProbed)
{
    // Real providers and real rclone: an SFTP remote without a host is listed
    // by rclone but cannot list anything, so its probe answers false; the
    // remotes after it in the list are still probed.
    const QString folder = sandbox.makeDir(QStringLiteral("aliased"));
    test::writeRcloneConfig(sandbox, QStringLiteral("[nohost]\ntype = sftp\nuser = someone\n\n"
                                                    "[tree]\ntype = alias\nremote = %1\n\n"
                                                    "[disk]\ntype = local\n")
                                         .arg(folder));
    auto vm = makeViewModel();
    refresh(*vm);
    const QStringList ids = idsOf(vm->providers());
    ASSERT_TRUE(ids.contains("nohost") && ids.contains("tree") && ids.contains("disk")) << ids.join(' ').toStdString();
    // A precondition of the test: only with the failing remote ahead do the answers for the others
    // prove that probing went on.
    ASSERT_LT(ids.indexOf("nohost"), ids.indexOf("tree")) << "the failing probe comes first";
    EXPECT_EQ(vm->sidebarRemoteReadyForUse(),
              (RemoteReadinessTable{{"nohost", false}, {"tree", true}, {"disk", true}}));
    EXPECT_FALSE(vm->sidebarRemoteShowsInMainList(*byID(vm->providers(), "nohost")));
    EXPECT_TRUE(vm->sidebarRemoteShowsInMainList(*byID(vm->providers(), "tree")));
}

TEST_F(RefreshTest, OverlappingRefreshesRunTwiceAndReresolveTheAccountActiveAtTheEnd)
{
    test::writeRcloneConfig(sandbox, QStringLiteral("[a]\ntype = drive\n\n[b]\ntype = drive\n"));
    FakeAccounts accounts;
    // Lets only the first provider built for a close its gate. The one built by the second run
    // would otherwise block as well and the test would never end.
    bool holdFirstProbe = true;
    accounts.prepare = [&](GatedProvider &p) {
        // Nothing is ready, so selecting b ends in the setup pane and no scan interferes.
        p.ready = false;
        if (p.remoteID() == u"a" && holdFirstProbe) {
            p.probeGate.close();
            holdFirstProbe = false;
        }
    };
    ScannerViewModel::Seams seams;
    seams.providerFactory = accounts.factory();
    auto vm = makeViewModel(std::move(seams));
    std::vector<int> order;
    auto refreshing = [](ScannerViewModel *vm, std::vector<int> *order, int id) -> QCoro::Task<> {
        co_await vm->refreshProviders();
        order->push_back(id);
    };
    refreshing(vm.get(), &order, 1);
    // From here on the first run is held in its probe, with its list already published.
    ASSERT_TRUE(spinUntil([&] { return accounts.made.count("a") && accounts.last("a")->probeCount == 1; },
                          std::chrono::seconds(30)));
    // Meanwhile: two more refreshes, and the user picks b from the list published so far.
    refreshing(vm.get(), &order, 2);
    // Both calls arrive while the first run is held, so a single further run can serve them.
    refreshing(vm.get(), &order, 3);
    vm->selectProvider(byID(vm->providers(), "b"));
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneNeedsSetup>(vm->state()); }));

    accounts.last("a")->probeGate.open();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(accounts.made.at("a").size(), 2u) << "the two late callers share one run after the first";
    ASSERT_TRUE(vm->activeProvider());
    // Compares objects, not names: b was picked from the first run's list and must have been
    // replaced by the b of the second.
    EXPECT_EQ(vm->activeProvider(), accounts.last("b")) << "the account active at the end, in the new list";
    // Swapping the provider object must leave the pane of the selected account as it was.
    EXPECT_TRUE(std::holds_alternative<PaneNeedsSetup>(vm->state()));

    // A refresh after all that runs once more.
    refresh(*vm);
    EXPECT_EQ(accounts.made.at("a").size(), 3u);
}

} // namespace
} // namespace mt
