// The readiness probe against the real rclone on sandbox configurations, and
// against the fake for failures rclone cannot be made to show.
#include "errors/MarblethorneError.h"
#include "local/LocalDiskAdapter.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/DropboxAdapter.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/GoogleDriveAdapter.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneProviderType.h"

#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/FakeRclone.h"
#include "support/Sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;

namespace {

// Blocks until the probe has finished and lets its exception through, which the tests for
// cancellation and a missing rclone rely on.
bool probe(RcloneAdapter &provider, CancellationToken token = {})
{
    return awaitTask(provider.isConfigured(token));
}

bool probe(const QString &remote, const QString &type)
{
    // Takes the adapter from the catalog, so the type selects the class and the readiness rule
    // just as it does for a configured remote.
    auto provider = CloudServiceCatalog::adapter(remote, type, std::nullopt, std::nullopt, false);
    return probe(*provider);
}

class RealRcloneReadiness : public ::testing::Test {
protected:
    // rclone takes its configuration password from this variable. The files written here are plain
    // text, so a value from the surrounding environment must not play a part.
    void SetUp() override { ASSERT_EQ(std::getenv("RCLONE_CONFIG_PASS"), nullptr); }
    void writeConfig(const QByteArray &ini) const
    {
        // rclone's default place below the sandbox's home. Each call replaces the whole file,
        // which lets a test change the configuration between two probes.
        sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), ini);
    }
    Sandbox sandbox;
};

} // namespace

TEST_F(RealRcloneReadiness, OnlyAnExactlyListedNameIsReady)
{
    // "work2" stands before "work", so a search for the beginning of a name would meet the wrong
    // entry first. The alias targets do not exist, which shows that the probe does not open the
    // remote.
    writeConfig("[work2]\ntype = alias\nremote = /nonexistent/a\n\n"
                "[work]\ntype = alias\nremote = /nonexistent/b\n\n"
                "[with space]\ntype = alias\nremote = /nonexistent/c\n");
    EXPECT_TRUE(probe(QStringLiteral("work"), QStringLiteral("alias")));
    EXPECT_TRUE(probe(QStringLiteral("with space"), QStringLiteral("alias")));
    // "wor" is the start of a listed name and "Work" differs in case; neither may match.
    EXPECT_FALSE(probe(QStringLiteral("wor"), QStringLiteral("alias")));
    EXPECT_FALSE(probe(QStringLiteral("Work"), QStringLiteral("alias")));
    // A plain provider reports its remote name as its type; "work" has no rule.
    RcloneAdapter plain(QStringLiteral("work"), QStringLiteral("Work"));
    EXPECT_TRUE(probe(plain));
}

TEST_F(RealRcloneReadiness, SftpIsReadyOnceHostUserAndASecretAreConfigured)
{
    writeConfig("[nas]\ntype = sftp\n");
    // One adapter serves all four steps, so its answer must be read afresh each time and not
    // remembered from the first probe.
    GenericRcloneAdapter nas(QStringLiteral("nas"), QStringLiteral("sftp"), QStringLiteral("SFTP (nas)"));
    EXPECT_FALSE(probe(nas));
    // Host and user alone are not enough. The next two steps add a key file and a password, and
    // either one makes the remote ready.
    writeConfig("[nas]\ntype = sftp\nhost = 127.0.0.1\nuser = anna\n");
    EXPECT_FALSE(probe(nas));
    // No such file exists in the sandbox: the probe asks whether the setting is there, not whether
    // the key can be read.
    writeConfig("[nas]\ntype = sftp\nhost = 127.0.0.1\nuser = anna\nkey_file = ~/.ssh/id_ed25519\n");
    EXPECT_TRUE(probe(nas));
    writeConfig("[nas]\ntype = sftp\nhost = 127.0.0.1\nuser = anna\npass = 6sUbmHzcvXTcl2eDTfHpTZ6ELjrE\n");
    EXPECT_TRUE(probe(nas));
}

TEST_F(RealRcloneReadiness, ObjectStorageNeedsTheStoredBucketOrContainer)
{
    // Each remote differs in one point: "store" has keys, "envstore" takes them from the
    // environment, "noprovider" lacks the provider, "bucketed" has blank credentials and "blob" is
    // complete except for its container.
    writeConfig("[store]\ntype = s3\nprovider = AWS\naccess_key_id = AKIA\nsecret_access_key = s\n\n"
                "[envstore]\ntype = s3\nprovider = AWS\nenv_auth = true\n\n"
                "[noprovider]\ntype = s3\naccess_key_id = AKIA\nsecret_access_key = s\n\n"
                "[bucketed]\ntype = gcs\nservice_account_credentials = \n\n"
                "[blob]\ntype = azureblob\naccount = acc\nkey = k\n");
    // The keys are complete, but no bucket is stored yet. The same probe succeeds below once one
    // has been set.
    EXPECT_FALSE(probe(QStringLiteral("store"), QStringLiteral("s3")));
    // The bucket comes first and the remote second. Both are strings, so swapped arguments would
    // still compile.
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("media"), QStringLiteral("store"));
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("media"), QStringLiteral("envstore"));
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("media"), QStringLiteral("noprovider"));
    EXPECT_TRUE(probe(QStringLiteral("store"), QStringLiteral("s3")));
    EXPECT_TRUE(probe(QStringLiteral("envstore"), QStringLiteral("s3")));
    // A bucket and both keys do not make up for the missing provider.
    EXPECT_FALSE(probe(QStringLiteral("noprovider"), QStringLiteral("s3")));

    // The reverse of "store": here the bucket is known and the credentials are blank, which is not
    // enough either.
    GCSScanSettings::setStoredBucket(QStringLiteral("photos"), QStringLiteral("bucketed"));
    EXPECT_FALSE(probe(QStringLiteral("bucketed"), QStringLiteral("gcs")));

    EXPECT_FALSE(probe(QStringLiteral("blob"), QStringLiteral("azureblob")));
    ObjectStorageScanPrefix::setAzureContainer(QStringLiteral("c"), QStringLiteral("blob"));
    EXPECT_TRUE(probe(QStringLiteral("blob"), QStringLiteral("azureblob")));
}

TEST_F(RealRcloneReadiness, FactoryClassesAndReadinessForEveryConfiguredRemote)
{
    // The token of "gd" is not JSON, yet the remote is expected to be ready: the probe does not
    // examine it. "padded" has extra blanks around its type.
    writeConfig("[gd]\ntype = drive\ntoken = not json\n\n"
                "[db]\ntype = dropbox\n\n"
                "[disk]\ntype = local\n\n"
                "[upper]\ntype = S3\n\n"
                "[ftp1]\ntype = ftp\nhost = h\n\n"
                "[padded]\ntype =  sftp  \n");
    const QList<RcloneRemote> remotes = awaitTask(RcloneConfig::remotesFromConfig({}));
    ASSERT_EQ(remotes.size(), 6);
    // For each remote, the name of the class the catalog chose and the answer of its probe. The
    // class is held as text so that both can be compared as one pair.
    std::map<QString, std::pair<std::string, bool>> seen;
    for (const RcloneRemote &r : remotes) {
        const QString type = RcloneProviderType::canonical(r.type);
        const auto provider = CloudServiceCatalog::adapter(r.name, type, std::nullopt, std::nullopt, false);
        // typeid gives the dynamic class when it is applied to a reference to a polymorphic
        // object; applied to the pointer it would name the pointer's type.
        const RcloneAdapter &ref = *provider;
        seen[r.name] = {typeid(ref).name(), probe(*provider)};
    }
    EXPECT_EQ(seen[QStringLiteral("gd")], std::make_pair(std::string(typeid(GoogleDriveAdapter).name()), true));
    EXPECT_EQ(seen[QStringLiteral("db")], std::make_pair(std::string(typeid(DropboxAdapter).name()), true));
    EXPECT_EQ(seen[QStringLiteral("disk")], std::make_pair(std::string(typeid(LocalDiskAdapter).name()), true));
    // Types compare exactly: "S3" has no rule.
    EXPECT_EQ(seen[QStringLiteral("upper")], std::make_pair(std::string(typeid(GenericRcloneAdapter).name()), true));
    // A host without a user does not satisfy the ftp rule, although the remote is listed.
    EXPECT_EQ(seen[QStringLiteral("ftp1")], std::make_pair(std::string(typeid(GenericRcloneAdapter).name()), false));
    // "upper" shows that a listed type without a rule is ready. The false here therefore means
    // that the blanks were dropped and the sftp rule was applied to a block without a host.
    EXPECT_EQ(seen[QStringLiteral("padded")], std::make_pair(std::string(typeid(GenericRcloneAdapter).name()), false));
}

TEST_F(RealRcloneReadiness, ARemoteMissingFromTheConfigurationIsNotReady)
{
    // The configuration is readable and has a remote, just not the one asked for.
    writeConfig("[other]\ntype = alias\nremote = /nonexistent\n");
    EXPECT_FALSE(probe(QStringLiteral("gdrive"), QStringLiteral("drive")));
    // An empty file lists nothing, so the remote configured a moment ago is no longer ready.
    writeConfig("");
    EXPECT_FALSE(probe(QStringLiteral("other"), QStringLiteral("alias")));
}

TEST(RcloneReadinessNotInstalled, ThrowsInsteadOfAnswering)
{
    Sandbox sandbox;
    // With no candidates there is no rclone to start. The answer must be an error, because a plain
    // false would look like a remote that is not configured.
    ScopedRcloneCandidates none({});
    GoogleDriveAdapter drive(QStringLiteral("gdrive"), QStringLiteral("Google Drive"));
    try {
        probe(drive);
        ADD_FAILURE() << "no error";
    } catch (const MarblethorneError &e) {
        EXPECT_EQ(e.kind(), MarblethorneError::Kind::RcloneNotInstalled);
    }
}

namespace {

class FakeRcloneReadiness : public ::testing::Test {
protected:
    // Frees replies still held at a gate, also when an ASSERT has ended a test early. The
    // destructor's body runs before the members go, so the fake is still usable here.
    ~FakeRcloneReadiness() override { fake.releaseAll(); }
    Sandbox sandbox;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
};

// Shared between a running probe and its test, so it outlives whichever ends first. Once `done` is
// set, exactly one of `answer` and `error` holds a value.
struct ProbeState {
    bool done = false;
    std::optional<bool> answer;
    std::exception_ptr error;
};

// The parameters are taken by value and live in the coroutine's frame, so the provider stays alive
// while the probe is suspended.
QCoro::Task<void> probeInto(std::shared_ptr<RcloneAdapter> provider, CancellationToken token,
                            std::shared_ptr<ProbeState> state)
{
    try {
        state->answer = co_await provider->isConfigured(token);
    } catch (...) {
        // The caller drops the returned task, so an exception that left the coroutine would reach
        // nobody. It is kept for the test to rethrow.
        state->error = std::current_exception();
    }
    // Set last on both paths: a test that sees it can read the result at once.
    state->done = true;
}

QStringList argumentsOf(const FakeRclone::Call &call) { return call.arguments; }

// A reply with a file name is held back until that gate is released, which lets a test act while
// rclone is still running. By default it is given at once.
FakeRclone::Reply printing(const QByteArray &standardOutput, const QString &waitForFile = {})
{
    FakeRclone::Reply reply;
    reply.standardOutput = standardOutput;
    reply.waitForFile = waitForFile;
    return reply;
}

FakeRclone::Reply failing(int exitCode, const QByteArray &standardError)
{
    FakeRclone::Reply reply;
    reply.exitCode = exitCode;
    reply.standardError = standardError;
    return reply;
}

// The probe's first command, which decides whether the remote exists at all.
const QStringList kListRemotes{QStringLiteral("listremotes")};
// The second command, run for a listed remote, so that its block can be held against the rule for
// its type.
const QStringList kConfigDump{QStringLiteral("config"), QStringLiteral("dump")};

} // namespace

TEST_F(FakeRcloneReadiness, AListedRemoteWhoseDumpCannotBeReadIsReady)
{
    GenericRcloneAdapter nas(QStringLiteral("nas"), QStringLiteral("sftp"), QStringLiteral("SFTP (nas)"));
    // Three ways for a dump to be useless: a failing exit code, text that is not JSON, and valid
    // JSON that is an array instead of an object.
    for (const QByteArray &dumpFailure : {QByteArray("exit"), QByteArray("garbage"), QByteArray("array")}) {
        fake.clearReplies();
        fake.addReply(kListRemotes, printing("nas:\n"));
        if (dumpFailure == "exit")
            fake.addReply(kConfigDump, failing(1, "x\n"));
        else if (dumpFailure == "garbage")
            fake.addReply(kConfigDump, printing("{not json"));
        else
            fake.addReply(kConfigDump, printing("[]"));
        // sftp has a rule that asks for host, user and secret. The true shows that an unreadable
        // dump leaves the rule unapplied and that the listing decides.
        EXPECT_TRUE(probe(nas)) << dumpFailure.constData();
    }
    // With a readable dump the same remote is judged by its block.
    fake.clearReplies();
    fake.addReply(kListRemotes, printing("nas:\n"));
    fake.addReply(kConfigDump, printing(R"({"nas": {"type": "sftp", "host": "h"}})"));
    // The block has a host but neither user nor secret, so the rule applies again and the answer
    // is false.
    EXPECT_FALSE(probe(nas));
    // A dump without the remote's block: listed, so ready.
    fake.clearReplies();
    fake.addReply(kListRemotes, printing("nas:\n"));
    // The dump can be read but says nothing about "nas", so there is no block to hold against the
    // rule.
    fake.addReply(kConfigDump, printing(R"({"other": {"type": "sftp"}})"));
    EXPECT_TRUE(probe(nas));
}

TEST_F(FakeRcloneReadiness, RunsListremotesThenTheDumpAndStopsWhenNotListed)
{
    // Lists "a" alone: the first probe goes on to the dump, while the one for "b" has its answer
    // after a single command.
    fake.addReply(kListRemotes, printing("a:\n"));
    fake.addReply(kConfigDump, printing("{}"));
    RcloneAdapter a(QStringLiteral("a"), QStringLiteral("A"));
    EXPECT_TRUE(probe(a));
    RcloneAdapter b(QStringLiteral("b"), QStringLiteral("B"));
    EXPECT_FALSE(probe(b));
    QList<QStringList> calls;
    for (const FakeRclone::Call &c : fake.calls())
        calls << argumentsOf(c);
    // Two commands for "a" and one for "b". A fourth entry would mean that the dump was read for a
    // remote that is not listed.
    EXPECT_THAT(calls, ElementsAre(kListRemotes, kConfigDump, kListRemotes));
}

TEST_F(FakeRcloneReadiness, AFailedListremotesIsThrownWithTheRemoteAsLabel)
{
    // As the default reply, it would also fail a dump, so the single call counted at the end shows
    // that the probe stopped at the first error.
    fake.setDefaultReply(failing(2, "Failed to load config file\n"));
    DropboxAdapter db(QStringLiteral("work"), QStringLiteral("Dropbox (work)"));
    try {
        probe(db);
        ADD_FAILURE() << "no error";
    } catch (const MarblethorneError &e) {
        EXPECT_EQ(e.kind(), MarblethorneError::Kind::ScanFailed);
        // The remote's own name, not the display name "Dropbox (work)" the adapter was given.
        EXPECT_EQ(e.remote(), QStringLiteral("work"));
        EXPECT_EQ(e.detail(), QStringLiteral("Failed to load config file\n"));
    }
    EXPECT_EQ(fake.calls().size(), 1);
}

TEST_F(FakeRcloneReadiness, CancellingDuringTheDumpReadIsNoReadyAnswer)
{
    // The dump reader turns a cancelled run into an empty dump, which on its
    // own would read as "ready".
    const QString gate = sandbox.path(QStringLiteral("gate"));
    fake.addReply(kListRemotes, printing("nas:\n"));
    // The listing is answered at once and the dump is held at the gate, so the probe comes to rest
    // in its second command.
    fake.addReply(kConfigDump, printing("{}", gate));
    auto nas = std::make_shared<GenericRcloneAdapter>(QStringLiteral("nas"), QStringLiteral("sftp"),
                                                      QStringLiteral("SFTP (nas)"));
    CancellationSource source;
    auto state = std::make_shared<ProbeState>();
    // A QCoro task starts running when it is called, so the returned object can be dropped; the
    // result arrives through `state`.
    probeInto(nas, source.token(), state);
    // Two recorded calls mean that the listing is finished and the dump has begun. An earlier
    // cancel would test the listing instead.
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 2; }));
    source.cancel();
    ASSERT_TRUE(spinUntil([&] { return state->done; }));
    // Neither true nor false may be reported. The cancellation has to arrive as an exception,
    // which the last line checks by type.
    EXPECT_FALSE(state->answer.has_value());
    ASSERT_TRUE(state->error);
    EXPECT_THROW(std::rethrow_exception(state->error), CancellationError);
}

TEST_F(FakeRcloneReadiness, AnAlreadyCancelledProbeStartsNothing)
{
    // This reply would let the probe go ahead, so the exception below can come from the token
    // alone.
    fake.setDefaultReply(printing("nas:\n"));
    GenericRcloneAdapter nas(QStringLiteral("nas"), QStringLiteral("sftp"), QStringLiteral("SFTP (nas)"));
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(probe(nas, source.token()), CancellationError);
    // The token is looked at before the first process is started, not just between the two
    // commands.
    EXPECT_TRUE(fake.calls().isEmpty());
}

namespace {

// Held by shared pointer in the test and in the waiting coroutine, and without any link to the
// provider, which the test below destroys early.
struct DetachedProbe {
    bool done = false;
    std::optional<bool> answer;
    std::exception_ptr error;
};

// Awaits a probe that was started elsewhere; holds nothing of its provider.
QCoro::Task<void> awaitProbe(QCoro::Task<bool> probe, std::shared_ptr<DetachedProbe> state)
{
    // Unlike probeInto, this receives a probe that is already under way. Keeping the provider
    // alive here would defeat the test that uses it.
    try {
        state->answer = co_await std::move(probe);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

} // namespace

TEST_F(FakeRcloneReadiness, AProviderDroppedWhileItsProbeRunsStillGetsItsAnswer)
{
    // A refresh of the account list can drop the last holder of a provider
    // while its probe waits for rclone: the probe must go on without it, with
    // the remote's own name and type.
    struct Case {
        // The whole output of the dump, not just the inner object of the remote.
        QByteArray block;
        bool ready;
    };
    // The two answers need different things to survive. The false requires the type, since a
    // listed remote without a rule would be ready; the true requires the secret to be found in the
    // block under the right name.
    const Case cases[] = {
        {R"({"nas": {"type": "sftp", "host": "h", "user": "u"}})", false}, // sftp needs a secret too
        {R"({"nas": {"type": "sftp", "host": "h", "user": "u", "pass": "x"}})", true},
    };
    for (const Case &c : cases) {
        // Gives "gate-0" and "gate-1". With one shared name, the gate released in the first pass
        // would already be open in the second.
        const QString gate = sandbox.path(QStringLiteral("gate-%1").arg(int(c.ready)));
        fake.clearReplies();
        fake.addReply(kListRemotes, printing("other:\nnas:\n", gate));
        fake.addReply(kConfigDump, printing(c.block));
        auto provider = std::make_shared<GenericRcloneAdapter>(QStringLiteral("nas"), QStringLiteral("sftp"),
                                                               QStringLiteral("SFTP (nas)"));
        // The record is not assumed to be empty in the second pass, so the wait below counts from
        // here.
        const qsizetype callsBefore = fake.calls().size();
        auto state = std::make_shared<DetachedProbe>();
        // The probe starts inside this call and is then handed over, while the provider is still
        // held by the local pointer alone.
        awaitProbe(provider->isConfigured({}), state);
        // Waits until the listing has started. It is held at the gate, so the probe is suspended
        // when the provider goes away.
        ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == callsBefore + 1; }));
        std::weak_ptr<GenericRcloneAdapter> weak = provider;
        provider.reset();
        // Proves that the reset destroyed the adapter. If the probe held a reference itself, the
        // rest of the test would show nothing.
        ASSERT_TRUE(weak.expired());
        fake.release(gate);
        ASSERT_TRUE(spinUntil([&] { return state->done; }));
        ASSERT_FALSE(state->error);
        // An empty optional equals neither true nor false, so a probe that ended without an answer
        // fails here too.
        EXPECT_EQ(state->answer, c.ready) << c.block.constData();
    }
}
