// Reading the configuration: the real rclone on fixture files, and the fake
// for dump shapes rclone does not print.
#include "ConfigFixtures.h"
#include "RunOutcome.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneConfig.h"

#include "support/CaughtError.h"
#include "support/FakeRclone.h"
#include "support/AwaitTask.h"
#include "support/Sandbox.h"

#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// These two readers turn a failure into an empty result, so a caller cannot tell it from a
// configuration without remotes. The default token means the read is never cancelled.
QList<RcloneRemote> readRemotes() { return awaitTask(RcloneConfig::remotesFromConfig({})); }
RcloneConfigDump readDump() { return awaitTask(RcloneConfig::configDumpDictionary({})); }
// The checked readers throw where the plain ones return nothing, and give the same result when the
// read succeeds.
QList<RcloneRemote> readRemotesChecked() { return awaitTask(RcloneConfig::remotesFromConfigChecked({})); }
RcloneConfigDump readDumpChecked() { return awaitTask(RcloneConfig::configDumpDictionaryChecked({})); }

// Keeps the order of the list, which the sorting tests rely on.
QStringList names(const QList<RcloneRemote> &remotes)
{
    QStringList result;
    for (const RcloneRemote &r : remotes)
        result << r.name;
    return result;
}

class RealRcloneConfig : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // with the variable set.
    void SetUp() override
    {
        // A password in the environment would let rclone open the encrypted fixture.
        ASSERT_EQ(std::getenv("RCLONE_CONFIG_PASS"), nullptr);
    }
    Sandbox sandbox;
};

} // namespace

TEST_F(RealRcloneConfig, RemotesSortedLikeAFileBrowserAndDumpHoldsEveryBlock)
{
    useFixtureConfig(sandbox, QStringLiteral("remotes.conf"));
    const QList<RcloneRemote> remotes = readRemotes();
    // ElementsAre checks the order too: "b2" comes before "Box" because case is ignored, and
    // "drive9" before "drive10" because 9 is less than 10. "notype" is absent, since a block
    // without a type is no remote.
    EXPECT_THAT(names(remotes), ElementsAre("archive", "b2", "Box", "drive9", "drive10"));
    for (const RcloneRemote &r : remotes)
        EXPECT_EQ(r.type, QStringLiteral("alias")) << r.name.toStdString();
    EXPECT_EQ(readRemotesChecked(), remotes);

    const RcloneConfigDump dump = readDump();
    // The dump keeps the block that the remote list leaves out; key order is not checked.
    EXPECT_THAT(dump.keys(), UnorderedElementsAre("archive", "b2", "Box", "drive9", "drive10", "notype"));
    EXPECT_EQ(dump.value(QStringLiteral("notype")).value(QStringLiteral("remote")).toString(),
              QStringLiteral("/nonexistent/notype"));
    EXPECT_FALSE(dump.value(QStringLiteral("notype")).contains(QStringLiteral("type")));
    EXPECT_EQ(dump.value(QStringLiteral("Box")).value(QStringLiteral("type")).toString(), QStringLiteral("alias"));
    EXPECT_EQ(readDumpChecked(), dump);
}

TEST_F(RealRcloneConfig, MissingConfigurationIsNoRemotesForEveryReader)
{
    // The sandbox holds no configuration file until a fixture is copied in. That counts as a
    // successful read of nothing, so the checked readers must not throw either.
    EXPECT_THAT(readRemotes(), IsEmpty());
    EXPECT_THAT(readDump().keys(), IsEmpty());
    EXPECT_THAT(readRemotesChecked(), IsEmpty());
    EXPECT_THAT(readDumpChecked().keys(), IsEmpty());
}

TEST_F(RealRcloneConfig, EncryptedConfigurationIsAFailureNotAnEmptyList)
{
    useFixtureConfig(sandbox, QStringLiteral("encrypted.conf"));
    // rclone asks for the password on standard input, which is the null device:
    // it fails at once instead of waiting.
    EXPECT_THAT(readRemotes(), IsEmpty());
    EXPECT_THAT(readDump().keys(), IsEmpty());

    // The two readers return different types. Wrapping them as functions without a result lets one
    // loop check both.
    for (const auto &read : {std::function<void()>([] { readRemotesChecked(); }),
                             std::function<void()>([] { readDumpChecked(); })}) {
        const auto error = errorThrownBy<MarblethorneError>(read);
        // Stops the test before the optional error is dereferenced below.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed);
        EXPECT_EQ(error->remote(), QStringLiteral("connection"));
        EXPECT_THAT(error->detail().toStdString(), ::testing::HasSubstr("password"));
    }
}

TEST(RcloneConfigMissingRclone, ReadersAreEmptyCheckedReadersSayNotInstalled)
{
    Sandbox sandbox;
    // An empty list of candidates leaves no rclone to be found for as long as this object lives.
    ScopedRcloneCandidates none{{}};
    EXPECT_THAT(readRemotes(), IsEmpty());
    EXPECT_THAT(readDump().keys(), IsEmpty());
    const auto error = errorThrownBy<MarblethorneError>([] { readRemotesChecked(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), MarblethorneError::Kind::RcloneNotInstalled);
}

namespace {

// Answers reads with prepared bytes, so a test can choose output and exit code freely.
class FakeDump : public ::testing::Test {
protected:
    void reply(const QByteArray &stdoutBytes, int exitCode = 0)
    {
        FakeRclone::Reply r;
        r.standardOutput = stdoutBytes;
        r.exitCode = exitCode;
        fake.setDefaultReply(r);
    }
    // Has to be declared before the fake, whose initialiser asks it for a path; members are built
    // in this order and destroyed in reverse.
    Sandbox sandbox;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
};

} // namespace

TEST_F(FakeDump, ShapesRcloneDoesNotPrint)
{
    // Each entry takes another way through the reader. "list" is not an object and is dropped
    // altogether; "numtype" and "typeless" stay in the dump but lack a type string, so they yield
    // no remote.
    reply(R"({"s3": {"type": " s3 ", "provider": "AWS"},
              "list": ["not", "a", "block"],
              "numtype": {"type": 3},
              "typeless": {"remote": "x", "port": 21},
              "drive": {"type": "drive"}})");
    const QList<RcloneRemote> remotes = readRemotes();
    // The type keeps its blanks as " s3 "; reading does not trim it.
    EXPECT_THAT(remotes, ElementsAre(RcloneRemote{"drive", "drive"}, RcloneRemote{"s3", " s3 "}));
    const RcloneConfigDump dump = readDump();
    EXPECT_THAT(dump.keys(), UnorderedElementsAre("s3", "numtype", "typeless", "drive"));
    // Values keep their JSON type, so the port is still a number and not text.
    EXPECT_EQ(dump.value(QStringLiteral("typeless")).value(QStringLiteral("port")).toInt(), 21);
    // The command is `config dump` and nothing else.
    ASSERT_FALSE(fake.calls().isEmpty());
    EXPECT_EQ(fake.calls()[0].arguments, QStringList({"config", "dump"}));
}

TEST_F(FakeDump, UnreadableOutputIsEmptyOrAnError)
{
    // The last sample lacks its closing brace, and "[1, 2]" is valid JSON but no object. Empty
    // output counts as unreadable too, unlike "{}", even though the run itself succeeds.
    for (const QByteArray &output : {QByteArray("not json"), QByteArray("[1, 2]"), QByteArray(""),
                                     QByteArray("{\"a\": {\"type\": \"x\"}")}) {
        reply(output);
        EXPECT_THAT(readRemotes(), IsEmpty()) << output.constData();
        EXPECT_THAT(readDump().keys(), IsEmpty()) << output.constData();
        const auto error = errorThrownBy<MarblethorneError>([] { readDumpChecked(); });
        ASSERT_TRUE(error) << output.constData();
        EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed);
        EXPECT_EQ(error->remote(), QStringLiteral("connection"));
    }

    // Here the JSON is valid and only the exit code is wrong; the output of a failed run is not
    // used.
    reply("{}", 1);
    EXPECT_THAT(readRemotes(), IsEmpty());
    const auto error = errorThrownBy<MarblethorneError>([] { readRemotesChecked(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->detail(), QStringLiteral("exit 1"));
}

TEST_F(FakeDump, CancelledReadIsEmptyOrCancellation)
{
    reply(R"({"a": {"type": "drive"}})");
    CancellationSource source;
    // Cancelling before the read starts means rclone is not run at all, which the empty call list
    // below confirms.
    source.cancel();
    EXPECT_THAT(awaitTask(RcloneConfig::remotesFromConfig(source.token())), IsEmpty());
    EXPECT_THROW(awaitTask(RcloneConfig::remotesFromConfigChecked(source.token())), CancellationError);
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST(RcloneConfigParsing, NamesSortCaseBlindAndDigitsByValue)
{
    const QJsonObject dump = QJsonDocument::fromJson(R"({
        "b2": {"type": "b2"}, "Box": {"type": "box"}, "archive": {"type": "s3"},
        "drive10": {"type": "drive"}, "drive9": {"type": "drive"}, "box1": {"type": "box"},
        "Drive1": {"type": "drive"}})").object();
    // A plain comparison by code unit would put "Box" and "Drive1" ahead of "archive", and
    // "drive10" ahead of "drive9". Here "Box" also precedes "box1" as its shorter prefix, and the
    // digits order as 1, 9, 10.
    EXPECT_THAT(names(RcloneConfig::remotesFromDump(dump)),
                ElementsAre("archive", "b2", "Box", "box1", "Drive1", "drive9", "drive10"));
}
