// Another account of a service the user has, against the real rclone
// configuration: its name, title and place in the list, its selection (which
// ends in the needs-setup pane), a block without a type counted as taken, and
// a configuration read that fails (the fake rclone), which starts nothing.
#include "ViewModelTestKit.h"

#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/FakeRclone.h"
#include "support/ProcessTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mt {
namespace {

using test::byID;
using test::spinUntil;
using Reply = test::FakeRclone::Reply;

QStringList idsOf(const ProviderList &list)
{
    QStringList ids;
    for (const ProviderPtr &p : list)
        ids.append(p->remoteID());
    return ids;
}

class AddAnotherTest : public test::ViewModelTest {
protected:
    void refresh(ScannerViewModel &vm) { test::awaitTask(vm.refreshProviders(), std::chrono::seconds(60)); }
};

struct AnotherCase {
    const char *name;
    const char *basedOn;
    const char *newID;
    const char *title;
    // The remote ID the new account follows in the list; empty: the end.
    const char *after;
};

class AnotherAccountTest : public AddAnotherTest, public ::testing::WithParamInterface<AnotherCase> {};

// Two Drive remotes, an R2 remote and an Amazon one, a remote outside the
// catalogue, and a hand-edited block without a type under "dropbox_2".
const char *kConfig = "[gdrive]\ntype = drive\n\n[gdrive_2]\ntype = drive\n\n"
                      "[r2]\ntype = s3\nprovider = Cloudflare\n\n[aws]\ntype = s3\nprovider = AWS\n\n"
                      "[webdav]\ntype = webdav\nurl = http://127.0.0.1:9\n\n"
                      "[dropbox]\ntype = dropbox\n\n[dropbox_2]\ntoken = {}\n";

TEST_P(AnotherAccountTest, IsNamedTitledPlacedAndSelected)
{
    const AnotherCase &c = GetParam();
    test::writeRcloneConfig(sandbox, QString::fromLatin1(kConfig));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr basedOn = byID(vm->providers(), QString::fromLatin1(c.basedOn));
    ASSERT_TRUE(basedOn);
    ASSERT_TRUE(vm->canAddAnotherAccount(*basedOn));
    const QStringList before = idsOf(vm->providers());

    test::awaitTask(vm->beginAddAnotherAccount(basedOn), std::chrono::seconds(60));

    const ProviderPtr added = byID(vm->providers(), QString::fromLatin1(c.newID));
    ASSERT_TRUE(added) << idsOf(vm->providers()).join(' ').toStdString();
    EXPECT_EQ(added->displayName(), QString::fromUtf8(c.title));
    EXPECT_EQ(added->rcloneType(), basedOn->rcloneType());
    QStringList expected = before;
    const QString after = QString::fromLatin1(c.after);
    expected.insert(after.isEmpty() ? expected.size() : expected.indexOf(after) + 1, QString::fromLatin1(c.newID));
    EXPECT_EQ(idsOf(vm->providers()), expected);
    EXPECT_EQ(vm->activeProvider(), added);
    EXPECT_FALSE(vm->canRemoveAccount(*added)) << "no remote exists yet";
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneNeedsSetup>(vm->state()); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(std::get<PaneNeedsSetup>(vm->state()).provider, added);
    EXPECT_EQ(test::rcloneConfigText(sandbox), QString::fromLatin1(kConfig)) << "nothing is created";

    // Only the list knows the new account: the next refresh rebuilds it from the configuration.
    refresh(*vm);
    EXPECT_EQ(idsOf(vm->providers()), before);
    test::expectNoDescendants();
}

INSTANTIATE_TEST_SUITE_P(
    Services, AnotherAccountTest,
    ::testing::Values(AnotherCase{"ThirdDrive", "gdrive", "gdrive_3", "Google Drive (gdrive_3)", "gdrive_2"},
                      AnotherCase{"SecondR2", "r2", "r2_2", "Cloudflare R2 (r2_2)", "r2"},
                      AnotherCase{"SecondAws", "aws", "s3", "Amazon S3 (s3)", "r2"},
                      AnotherCase{"OutsideTheCatalogue", "webdav", "webdav_2", "webdav (webdav_2)", ""},
                      AnotherCase{"PastABlockWithoutType", "dropbox", "dropbox_3", "Dropbox (dropbox_3)", "dropbox"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AddAnotherTest, ATypeNoLongerConfiguredStartsNothing)
{
    test::writeRcloneConfig(sandbox, QStringLiteral("[box]\ntype = box\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr box = byID(vm->providers(), "box");
    ASSERT_TRUE(box);
    test::writeRcloneConfig(sandbox, QString());
    const ProviderPtr placeholder = byID(vm->providers(), "dropbox");
    test::NotifyRecorder events(vm.get());
    test::awaitTask(vm->beginAddAnotherAccount(placeholder));
    EXPECT_TRUE(events.all().isEmpty()) << "not even a refresh: " << events.all().join(' ').toStdString();
}

TEST_F(AddAnotherTest, AConfigurationThatCannotBeReadStartsNothing)
{
    test::FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    fake.addReply({"config", "dump"}, Reply::printing(R"({"gdrive": {"type": "drive", "token": "{}"}})"));
    fake.addReply({"listremotes"}, Reply::printing("gdrive:\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr gdrive = byID(vm->providers(), "gdrive");
    ASSERT_TRUE(gdrive);
    ASSERT_TRUE(vm->canAddAnotherAccount(*gdrive));

    // From now on every read fails: an empty answer would suggest "gdrive"
    // itself, whose set-up would replace the existing remote.
    fake.clearReplies();
    fake.setDefaultReply(Reply::failing(1, "Failed to load config file: input/output error\n"));
    test::awaitTask(vm->beginAddAnotherAccount(gdrive), std::chrono::seconds(60));
    EXPECT_EQ(vm->providers().size(), 12) << "only the placeholders of the failed refresh, nothing added: "
                                          << idsOf(vm->providers()).join(' ').toStdString();
    EXPECT_FALSE(vm->activeProvider());
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty());
    for (const test::FakeRclone::Call &call : fake.calls())
        EXPECT_FALSE(call.arguments.contains("create")) << call.arguments.join(' ').toStdString();
    test::expectNoDescendants();
}

} // namespace
} // namespace mt
