// Creating and deleting remotes: the real rclone on sandbox configurations,
// and the fake for failures and for what exactly runs.
#include "ConfigFixtures.h"
#include "RunOutcome.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneRemoteStubs.h"

#include "support/CaughtError.h"
#include "support/FakeRclone.h"
#include "support/AwaitTask.h"
#include "support/Sandbox.h"

#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

// Tests creating stubs, deleting remotes and purging by name prefix from two sides. The
// RealRcloneStubs tests start from a fixture configuration in a sandbox and judge by the dump or
// the file's bytes afterwards. The FakeStubs tests script the replies first, make one call and
// then compare the recorded argument lists, so a reply has to be added before the call that needs
// it. The small helpers wait for the task to end, which lets its failure reach errorThrownBy as an
// ordinary exception.
RcloneConfigDump readDump() { return awaitTask(RcloneConfig::configDumpDictionaryChecked({})); }

void ensureStub(const QString &name, const QString &type, CancellationToken token = {})
{
    awaitTask(RcloneRemoteStubs::ensureRemoteStubExists(name, type, token));
}

void purge(const QString &prefix)
{
    awaitTask(RcloneRemoteStubs::deleteRemotesWithNamePrefix(prefix, {}));
}

QList<QStringList> argumentsOf(const QList<FakeRclone::Call> &calls)
{
    QList<QStringList> result;
    for (const FakeRclone::Call &c : calls)
        result << c.arguments;
    return result;
}

} // namespace

TEST(RealRcloneStubs, CreatesAMissingRemoteAndLeavesAnExistingOneAlone)
{
    Sandbox sandbox;
    useFixtureConfig(sandbox, QStringLiteral("remotes.conf"));
    ensureStub(QStringLiteral("fresh"), QStringLiteral("s3"));
    RcloneConfigDump dump = readDump();
    ASSERT_TRUE(dump.contains(QStringLiteral("fresh")));
    // Comparing the whole block, not just the type, makes any additional key a failure; a stub
    // with more keys would no longer count as bare for the purge.
    EXPECT_EQ(dump.value(QStringLiteral("fresh")), QJsonObject({{"type", "s3"}}));

    // An existing remote of another type keeps its keys (rclone's create would
    // have replaced it): the file is not touched at all.
    const QByteArray before = configBytes(sandbox);
    ensureStub(QStringLiteral("Box"), QStringLiteral("box"));
    // Byte equality also catches a rewrite that keeps the same remotes but changes their order or
    // spacing.
    EXPECT_EQ(configBytes(sandbox), before);
}

TEST(RealRcloneStubs, DashedNamesAreNamesNotOptions)
{
    Sandbox sandbox;
    useFixtureConfig(sandbox, QStringLiteral("remotes.conf"));
    // rclone refuses to create such a name; it must say so about the name, not
    // stumble over an unknown option.
    const auto error = errorThrownBy<MarblethorneError>([] { ensureStub(QStringLiteral("-bad"), QStringLiteral("alias")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->remote(), QStringLiteral("-bad"));
    EXPECT_THAT(error->detail().toStdString(), HasSubstr("config name starts with `-`"));

    // A hand-edited file can hold one anyway; it can be deleted.
    QFile f(sandbox.rcloneConfig());
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The leading line break puts the section header on a line of its own even if the fixture does
    // not end with one.
    f.write("\n[-bad]\ntype = alias\nremote = /nonexistent\n");
    // Closing flushes QFile's buffer; without it the rclone process started next might not see the
    // new section.
    f.close();
    ASSERT_TRUE(readDump().contains(QStringLiteral("-bad")));
    awaitTask(RcloneRemoteStubs::deleteRemote(QStringLiteral("-bad"), {}));
    const RcloneConfigDump dump = readDump();
    EXPECT_FALSE(dump.contains(QStringLiteral("-bad")));
    // The fixture's own six remotes are still there, so the delete took "-bad" and nothing else.
    EXPECT_EQ(dump.size(), 6);
}

TEST(RealRcloneStubs, PurgeDeletesOnlyBarePrefixedStubs)
{
    Sandbox sandbox;
    useFixtureConfig(sandbox, QStringLiteral("purge.conf"));
    purge(QStringLiteral("qx_"));
    // "work" lacks the prefix and "Qx_c" differs in case. "qx_keys" has the prefix and stays all
    // the same, so a matching name alone is not enough to be deleted.
    EXPECT_THAT(readDump().keys(), UnorderedElementsAre("work", "Qx_c", "qx_keys"));
}

TEST(RealRcloneStubs, UnreadableConfigurationStopsCreateAndPurge)
{
    Sandbox sandbox;
    useFixtureConfig(sandbox, QStringLiteral("encrypted.conf"));
    const QByteArray before = configBytes(sandbox);
    const auto createError = errorThrownBy<MarblethorneError>([] { ensureStub(QStringLiteral("x"), QStringLiteral("alias")); });
    ASSERT_TRUE(createError);
    EXPECT_EQ(createError->kind(), MarblethorneError::Kind::ScanFailed);
    // The step that fails is reading the configuration, before any remote is touched, so the error
    // carries "connection" and not the requested name "x".
    EXPECT_EQ(createError->remote(), QStringLiteral("connection"));
    const auto purgeError = errorThrownBy<MarblethorneError>([] { purge(QStringLiteral("qx_")); });
    ASSERT_TRUE(purgeError);
    // One comparison after both calls covers the failed create and the failed purge.
    EXPECT_EQ(configBytes(sandbox), before);
}

namespace {

class FakeStubs : public ::testing::Test {
protected:
    void dumpReply(const QByteArray &json)
    {
        FakeRclone::Reply r;
        r.standardOutput = json;
        fake.addReply({"config", "dump"}, r);
    }
    // Must stay declared before the fake: members are built in this order, and the fake's folder
    // path comes from the sandbox.
    Sandbox sandbox;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
};

} // namespace

TEST_F(FakeStubs, StubForANewNameRunsExactlyOneCreate)
{
    dumpReply(R"({"other": {"type": "drive"}})");
    ensureStub(QStringLiteral("gcs"), QStringLiteral("gcs"));
    // The dump comes first because the decision to create depends on it. The "--" ends the
    // options, so a name with a leading dash is still read as a name.
    EXPECT_THAT(argumentsOf(fake.calls()),
                ElementsAre(QStringList{"config", "dump"},
                            QStringList{"config", "create", "--non-interactive", "--", "gcs", "gcs"}));
}

TEST_F(FakeStubs, StubMatchesNamesExactly)
{
    // One name differs in case and the other by a trailing blank. Neither counts as "gcs", so a
    // create follows the dump and two calls are recorded.
    dumpReply(R"({"GCS": {"type": "gcs"}, "gcs ": {"type": "gcs"}})");
    ensureStub(QStringLiteral("gcs"), QStringLiteral("gcs"));
    EXPECT_EQ(fake.calls().size(), 2);
}

TEST_F(FakeStubs, FailedReadOrCancellationCreatesNothing)
{
    FakeRclone::Reply failing;
    failing.exitCode = 1;
    failing.standardError = "Failed to load config file\n";
    fake.addReply({"config", "dump"}, failing);
    const auto error = errorThrownBy<MarblethorneError>([] { ensureStub(QStringLiteral("new"), QStringLiteral("s3")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->detail(), QStringLiteral("Failed to load config file\n"));
    // A failed read must not pass for an empty configuration: the name would then seem new and a
    // create would follow.
    EXPECT_THAT(argumentsOf(fake.calls()), ElementsAre(QStringList{"config", "dump"}));

    CancellationSource source;
    source.cancel();
    EXPECT_THROW(ensureStub(QStringLiteral("new"), QStringLiteral("s3"), source.token()), CancellationError);
    // Still the one call from before: with a token cancelled beforehand not even the dump is run.
    EXPECT_EQ(fake.calls().size(), 1);
}

TEST_F(FakeStubs, FailedCreateCarriesTheRemoteName)
{
    dumpReply("{}");
    FakeRclone::Reply failing;
    failing.exitCode = 1;
    fake.addReply({"config", "create"}, failing);
    const auto error = errorThrownBy<MarblethorneError>([] { ensureStub(QStringLiteral("new"), QStringLiteral("s3")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->remote(), QStringLiteral("new"));
    // The failing reply has no error text, so the detail falls back to the exit code.
    EXPECT_EQ(error->detail(), QStringLiteral("exit 1"));
}

TEST_F(FakeStubs, PurgeDeletesInNameOrderAndStopsAtTheFirstFailure)
{
    // Only qx_a and qx_b qualify, and they are listed in reverse to show the sorting. "qx_token"
    // has a second key, "qx_notype" has no type, and the other two miss the prefix.
    dumpReply(R"({"qx_b": {"type": "alias"}, "qx_a": {"type": "drive"}, "work": {"type": "alias"},
                  "Qx_c": {"type": "alias"}, "qx_token": {"type": "drive", "token": "{}"},
                  "qx_notype": {"remote": "x"}})");
    purge(QStringLiteral("qx_"));
    EXPECT_THAT(argumentsOf(fake.calls()),
                ElementsAre(QStringList{"config", "dump"}, QStringList{"config", "delete", "--", "qx_a"},
                            QStringList{"config", "delete", "--", "qx_b"}));

    fake.clearReplies();
    dumpReply(R"({"qx_b": {"type": "alias"}, "qx_a": {"type": "alias"}})");
    FakeRclone::Reply failing;
    failing.exitCode = 1;
    failing.standardError = "locked\n";
    fake.addReply({"config", "delete", "--", "qx_a"}, failing);
    // Counting from here keeps the first purge's calls out of the check at the end.
    const int before = fake.calls().size();
    const auto error = errorThrownBy<MarblethorneError>([] { purge(QStringLiteral("qx_")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->remote(), QStringLiteral("qx_a"));
    EXPECT_EQ(error->detail(), QStringLiteral("locked\n"));
    EXPECT_EQ(fake.calls().size(), before + 2);   // the dump and qx_a; qx_b not attempted
}

TEST_F(FakeStubs, PurgeWithoutMatchesRunsOnlyTheDump)
{
    dumpReply(R"({"work": {"type": "alias"}, "Qx_c": {"type": "alias"}})");
    purge(QStringLiteral("qx_"));
    EXPECT_THAT(argumentsOf(fake.calls()), ElementsAre(QStringList{"config", "dump"}));
}

TEST(RemoteStubBlocks, OnlyATypeIsABareStub)
{
    EXPECT_TRUE(RcloneRemoteStubs::isBareStub(QJsonObject({{"type", "s3"}})));
    EXPECT_FALSE(RcloneRemoteStubs::isBareStub(QJsonObject({{"type", "s3"}, {"provider", "AWS"}})));
    // A key with an empty value still counts as a setting, so this block is not bare.
    EXPECT_FALSE(RcloneRemoteStubs::isBareStub(QJsonObject({{"type", "s3"}, {"env_auth", ""}})));
    // Having a single key is not enough; that key must be the type.
    EXPECT_FALSE(RcloneRemoteStubs::isBareStub(QJsonObject({{"remote", "x"}})));
    EXPECT_FALSE(RcloneRemoteStubs::isBareStub(QJsonObject()));
}
