// The readiness of the account list: one `rclone listremotes` run and the
// refresh's own dump answer every account, with the answers each account's
// own probe gives.
#include "ViewModelTestKit.h"

#include "support/AwaitTask.h"
#include "support/FakeRclone.h"
#include "support/ProcessTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mt {
namespace {

// Both tests compare the table a refresh fills, once against each provider's own probe and once
// against scripted rclone replies.
class ReadinessProbesTest : public test::ViewModelTest {
protected:
    void refresh(ScannerViewModel &vm) { test::awaitTask(vm.refreshProviders(), std::chrono::seconds(60)); }
};

TEST_F(ReadinessProbesTest, EveryAccountGetsTheAnswerOfItsOwnProbe)
{
    const QString served = sandbox.makeDir(QStringLiteral("served"));
    // Seven remotes, some complete and some short of a setting, so that both answers occur.
    test::writeRcloneConfig(sandbox, QStringLiteral("[tree]\ntype = alias\nremote = %1\n\n"
                                                    "[nas]\ntype = sftp\nhost = 127.0.0.1\nuser = me\npass = x\n\n"
                                                    "[bare]\ntype = sftp\n\n"
                                                    "[files]\ntype = ftp\nhost = h\n\n"
                                                    "[bucketless]\ntype = s3\nprovider = AWS\naccess_key_id = a\n"
                                                    "secret_access_key = b\n\n"
                                                    "[disk]\ntype = local\n\n[gd]\ntype = drive\n")
                                         .arg(served));
    auto vm = makeViewModel();
    refresh(*vm);
    ASSERT_EQ(vm->sidebarRemoteReadyForUse().size(), 7);
    int ready = 0;
    for (const ProviderPtr &provider : vm->providers()) {
        // The list also holds placeholders for services without a remote, which have no entry in
        // the table.
        if (!vm->configuredRemoteNames().contains(provider->remoteID()))
            continue;
        // Asks the provider directly, after the refresh, for an answer to hold against the table.
        const bool own = test::awaitTask(provider->isConfigured({}), std::chrono::seconds(30));
        EXPECT_EQ(vm->sidebarRemoteReadyForUse().value(provider->remoteID()), own)
            << provider->remoteID().toStdString();
        ready += own ? 1 : 0;
    }
    // The fixed count keeps the comparison honest: if both ways answered false for everything, the
    // loop alone would still pass.
    EXPECT_EQ(ready, 4) << "tree, nas, disk and gd; bare, files and bucketless lack what they need";
    test::expectNoDescendants();
}

TEST_F(ReadinessProbesTest, OneListingServesEveryAccountAndItsFailureMeansNotReady)
{
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    // The three names match those in the listing below, so every account can be answered from
    // these two replies.
    fake.addReply({"config", "dump"}, test::FakeRclone::Reply::printing(R"({"a": {"type": "alias", "remote": "/x"},
        "b": {"type": "alias", "remote": "/y"}, "c": {"type": "webdav", "url": "http://h"}})"));
    fake.addReply({"listremotes"}, test::FakeRclone::Reply::printing("a:\nb:\nc:\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    EXPECT_EQ(vm->sidebarRemoteReadyForUse(), (RemoteReadinessTable{{"a", true}, {"b", true}, {"c", true}}));
    // Counts runs, not answers: three accounts must still give one listing, where a probe each
    // would give three.
    int listings = 0;
    for (const test::FakeRclone::Call &call : fake.calls())
        listings += call.arguments.contains("listremotes") ? 1 : 0;
    EXPECT_EQ(listings, 1);

    fake.clearReplies();
    fake.addReply({"config", "dump"}, test::FakeRclone::Reply::printing(R"({"a": {"type": "alias", "remote": "/x"}})"));
    // Only the listing fails while the dump still works, so a stays in the list. It was ready a
    // moment ago, which shows that the old answer is not carried over.
    fake.addReply({"listremotes"}, test::FakeRclone::Reply::failing(1, "Failed to load config file\n"));
    refresh(*vm);
    EXPECT_EQ(vm->sidebarRemoteReadyForUse(), (RemoteReadinessTable{{"a", false}}));
}

} // namespace
} // namespace mt
