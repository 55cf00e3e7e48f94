// The six credential operations against a fake rclone: the checks and their
// sentences (nothing runs when one fails), the keys written in order, what a
// failure leaves behind, and that no secret reaches the run log.
#include "CredentialTestSupport.h"

#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneCredentialConfiguration.h"

#include "support/FakeRclone.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using namespace mt::RcloneCredentialConfiguration;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Expected first command of each operation whose checks pass. What the fake prints for it decides
// the next step: `{}` leads to a create, a block under the remote's name skips it.
const QStringList kDump = {"config", "dump"};

// The stub is created with a name and a type and no keys; each key then follows as its own update.
// The `--` ends rclone's flags, so a name that starts with a dash would still be read as a name.
QStringList create(const QString &name, const QString &type)
{
    return {"config", "create", "--non-interactive", "--", name, type};
}
// One key per run, so a failure in the middle leaves the earlier keys in place. This form carries
// no obscuring flag and serves the non-secret values, as well as the clearing of both Google Cloud
// Storage key settings.
QStringList set(const QString &name, const QString &key, const QString &value)
{
    return {"config", "update", "--non-interactive", "--", name, key, value};
}
// With `--no-obscure` rclone takes the value as it stands. The tests expect this form where the
// SFTP password is blanked, so that the empty value stays empty.
QStringList setVerbatim(const QString &name, const QString &key, const QString &value)
{
    return {"config", "update", "--non-interactive", "--no-obscure", "--", name, key, value};
}
// `--obscure` makes rclone obscure the options it treats as passwords, such as the FTP and SFTP
// `pass`. It is expected for the object store secrets too, which rclone stores as given in spite
// of the flag.
QStringList setObscured(const QString &name, const QString &key, const QString &value)
{
    return {"config", "update", "--non-interactive", "--obscure", "--", name, key, value};
}

class CredentialCommands : public ::testing::Test {
protected:
    // Sets up the common case: every update succeeds and no remote exists yet. A test that needs
    // another start clears these replies and adds its own.
    void SetUp() override
    {
        preferSystemPython(env);
        // A `config update` prints its next question; the operations ignore it.
        fake.setDefaultReply({.standardOutput = "{\"State\":\"\",\"Option\":null,\"Error\":\"\"}\n"});
        // An empty configuration, so the operations under test must create their remote before
        // they write keys.
        fake.addReply(kDump, {.standardOutput = "{}"});
    }
    // Runs before the members are destroyed, while the sandbox and the fake still exist, so a
    // process left behind by an operation is found in the test that started it.
    void TearDown() override { expectNoDescendants(); }

    QList<QStringList> calls() const
    {
        // Keeps the arguments alone, in call order. Compared as a whole list with ElementsAre, a
        // missing, extra or swapped run fails the test.
        QList<QStringList> result;
        for (const FakeRclone::Call &c : fake.calls())
            result << c.arguments;
        return result;
    }

    // Declared before the fake, whose directory lies inside it. Members are destroyed in reverse
    // order, so the fake goes first.
    Sandbox sandbox;
    ScopedEnv env;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
};

// --- Checks, in order, before anything runs ------------------------------------

struct CheckCase {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters and digits.
    const char *label;
    // A function and not a task: the table is built before any fixture exists, and the operation
    // must not begin until the sandbox and the fake are in place.
    std::function<QCoro::Task<void>()> operation;
    // Read as UTF-8 when compared, because one sentence contains a long dash.
    const char *message;
};

class CredentialChecks : public CredentialCommands, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CredentialChecks, FailWithTheFormsSentenceBeforeAnyRcloneRun)
{
    // The operation is created and awaited here, inside the fixture. A success gives an empty
    // optional, which the next line rejects before it is dereferenced.
    const std::optional<MarblethorneError> error = errorOf(GetParam().operation());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MarblethorneError::scanFailed(QStringLiteral("acct"), QString::fromUtf8(GetParam().message)));
    // Not even `config dump` may run: the form's input is judged before rclone is asked anything.
    EXPECT_TRUE(fake.calls().isEmpty());
}

// An argument that was not given, as opposed to one given as blanks. The cases expect the same
// result from both: missing keys and keys of blanks end in the same sentence.
const std::optional<QString> none;

// Cases with several faults fix the order of the checks. S3RegionFirst leaves all four values
// blank and expects the region sentence; GcsBucketOfBlanks also passes both kinds of key and still
// gets the bucket sentence; AzureNoKey lacks the container too but is told about the key. Spaces,
// tabs and newlines count as empty throughout.
INSTANTIATE_TEST_SUITE_P(
    Table, CredentialChecks,
    ::testing::Values(
        CheckCase{"GcsBucketOfBlanks",
                  [] { return applyGCSConfiguration("acct", "   ", none, QString("/k.json"), QString("{}")); },
                  "Enter a bucket name."},
        CheckCase{"GcsBothKeys",
                  [] { return applyGCSConfiguration("acct", "b", none, QString("/k.json"), QString("{}")); },
                  "Use either a key file or pasted JSON—not both."},
        CheckCase{"GcsNoKey", [] { return applyGCSConfiguration("acct", "b", QString("1"), none, none); },
                  "Choose a service account JSON key file, or paste the JSON."},
        CheckCase{"GcsKeysOfBlanks",
                  [] { return applyGCSConfiguration("acct", "b", none, QString("  "), QString("\n\t")); },
                  "Choose a service account JSON key file, or paste the JSON."},
        CheckCase{"S3RegionFirst", [] { return applyS3AwsConfiguration("acct", " ", "", "", ""); },
                  "Enter an AWS region (e.g. us-east-1)."},
        CheckCase{"S3NoAccessKey", [] { return applyS3AwsConfiguration("acct", "us-east-1", "", "s", ""); },
                  "Enter access key ID and secret access key."},
        CheckCase{"S3SecretOfBlanks", [] { return applyS3AwsConfiguration("acct", "us-east-1", "k", " \n", "b"); },
                  "Enter access key ID and secret access key."},
        CheckCase{"S3NoBucket", [] { return applyS3AwsConfiguration("acct", "us-east-1", "k", "s", " "); },
                  "Enter a bucket name."},
        CheckCase{"R2NoAccount", [] { return applyS3CloudflareR2Configuration("acct", "", "", "", ""); },
                  "Enter your Cloudflare account ID."},
        CheckCase{"R2NoSecret", [] { return applyS3CloudflareR2Configuration("acct", "abc", "k", "", "b"); },
                  "Enter the R2 access key ID and secret."},
        CheckCase{"R2NoBucket", [] { return applyS3CloudflareR2Configuration("acct", "abc", "k", "s", ""); },
                  "Enter a bucket name."},
        // An ID that would move the endpoint to another host.
        CheckCase{"R2AccountWithAPath",
                  [] { return applyS3CloudflareR2Configuration("acct", "evil.example/x", "k", "s", "b"); },
                  "Enter your Cloudflare account ID."},
        CheckCase{"R2AccountWithUserInfo",
                  [] { return applyS3CloudflareR2Configuration("acct", "evil.example@x", "k", "s", "b"); },
                  "Enter your Cloudflare account ID."},
        CheckCase{"AzureNoAccount", [] { return applyAzureBlobAccountKeyConfiguration("acct", "", "key", "c"); },
                  "Enter storage account name and key."},
        CheckCase{"AzureNoKey", [] { return applyAzureBlobAccountKeyConfiguration("acct", "a", " ", ""); },
                  "Enter storage account name and key."},
        CheckCase{"AzureNoContainer", [] { return applyAzureBlobAccountKeyConfiguration("acct", "a", "k", "\n"); },
                  "Enter a container name."},
        CheckCase{"FtpNoHost", [] { return applyFTPConfiguration("acct", " ", 21, "u", QString("p")); },
                  "Enter host and username."},
        CheckCase{"FtpNoUser", [] { return applyFTPConfiguration("acct", "h", 21, "\t", QString("p")); },
                  "Enter host and username."},
        CheckCase{"SftpNoUser", [] { return applySFTPConfiguration("acct", "h", 22, "", QString("p"), none); },
                  "Enter host and username."},
        CheckCase{"SftpNoSecret", [] { return applySFTPConfiguration("acct", "h", 22, "u", QString("  "), none); },
                  "Enter a password or choose an SSH private key file."}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.label); });

// --- The keys, in order -----------------------------------------------------------

TEST_F(CredentialCommands, GcsKeyFileWithTildeIsExpandedAndPastedKeyCleared)
{
    // The file must exist, since the operation looks for it before it writes the path. It lies
    // under the sandbox's home, which is also what `~` has to expand to.
    sandbox.writeFile(QStringLiteral("home/keys/sa.json"), "{\"type\":\"service_account\"}");
    const QString expanded = QDir::homePath() + QStringLiteral("/keys/sa.json");
    ASSERT_FALSE(errorOf(applyGCSConfiguration("gcs", " media ", QString(" 123 "), QString(" ~/keys/sa.json "), none)));
    // The path is trimmed first and expanded after that: with a leading blank, `~` would not be at
    // the start. The new key source is written before the other one is blanked, and the project
    // number comes last, trimmed from " 123 " to "123".
    EXPECT_THAT(calls(), ElementsAre(kDump, create("gcs", "gcs"), set("gcs", "service_account_file", expanded),
                                     set("gcs", "service_account_credentials", ""),
                                     set("gcs", "project_number", "123")));
    // The bucket is for the caller to store.
    EXPECT_TRUE(GCSScanSettings::storedBucket(QStringLiteral("gcs")).isEmpty());
}

TEST_F(CredentialCommands, GcsPastedKeyClearsTheFileAndIsWrittenObscured)
{
    // Holds quotes and blanks inside, so it also shows that the JSON reaches rclone as one
    // unchanged argument; the newlines around it are trimmed.
    const QString pasted = QStringLiteral("{\"type\": \"service_account\", \"private_key\": \"-----BEGIN\"}");
    ASSERT_FALSE(errorOf(applyGCSConfiguration("gcs", "b", QString("   "), none, "\n" + pasted + "\n")));
    // Here the file is blanked first and the pasted key follows. The project number of blanks
    // causes no update at all, which leaves a number stored earlier untouched.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("gcs", "gcs"), set("gcs", "service_account_file", ""),
                                     setObscured("gcs", "service_account_credentials", pasted)));
}

TEST_F(CredentialCommands, GcsMissingKeyFileFailsAfterTheStub)
{
    // The form is complete, so the checks pass; whether the file exists is looked at later, once
    // the remote has been created.
    const auto error = errorOf(applyGCSConfiguration("gcs", "b", none, QString("~/nowhere.json"), none));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MarblethorneError::scanFailed("gcs", "Key file not found at path."));
    // The stub stays behind without any key: there is no rollback, and neither key setting has
    // been touched.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("gcs", "gcs")));
}

TEST_F(CredentialCommands, S3WritesProviderRegionAndKeysThenStoresTheBucket)
{
    fake.clearReplies();
    // Updates print nothing in this test, which shows that the operation does not depend on the
    // question rclone normally prints.
    fake.setDefaultReply({});
    // The remote is already there with the right type, so the expected calls go from the dump
    // straight to the updates, with no create.
    fake.addReply(kDump, {.standardOutput = R"({"s3": {"type": "s3"}})"});
    ASSERT_FALSE(errorOf(applyS3AwsConfiguration("s3", " us-east-1\n", " AKID ", " -secret+/= ", " photos ")));
    // Each value is trimmed at its ends and otherwise left alone: " -secret+/= " arrives as
    // "-secret+/=". Its leading dash is the reason for the `--` in front of the name.
    EXPECT_THAT(calls(), ElementsAre(kDump, set("s3", "provider", "AWS"), set("s3", "region", "us-east-1"),
                                     set("s3", "access_key_id", "AKID"),
                                     setObscured("s3", "secret_access_key", "-secret+/=")));
    // The bucket is no rclone key, so it appears in none of the calls; it is stored under the
    // remote's name.
    EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("s3")), QStringLiteral("photos"));
}

TEST_F(CredentialCommands, S3FailingRegionLeavesTheProviderAndStoresNoBucket)
{
    // Matches this one argument list. The create and the provider update still get the default
    // reply and succeed.
    fake.addReply(set("s3", "region", "moon-1"), {.exitCode = 1, .standardError = "bad region\n"});
    const auto error = errorOf(applyS3AwsConfiguration("s3", "moon-1", "k", "s", "photos"));
    ASSERT_TRUE(error);
    // The error carries rclone's error output as printed, trailing newline included.
    EXPECT_EQ(*error, MarblethorneError::scanFailed("s3", "bad region\n"));
    // The access key and the secret are not attempted after the failed update, while the provider
    // written before it remains.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("s3", "s3"), set("s3", "provider", "AWS"),
                                     set("s3", "region", "moon-1")));
    // The bucket is stored after the last key has been written, so a failure on the way must leave
    // none.
    EXPECT_TRUE(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("s3")).isEmpty());
}

TEST_F(CredentialCommands, R2WritesItsFiveKeysInOrderThenStoresTheBucket)
{
    ASSERT_FALSE(errorOf(applyS3CloudflareR2Configuration("r2", " 0123abcd ", "kid", "sec", "media")));
    // The remote has the type "s3", and the provider key marks it as Cloudflare. The account ID
    // becomes part of the host name, so " 0123abcd " must be trimmed before the endpoint is built
    // from it.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("r2", "s3"), set("r2", "provider", "Cloudflare"),
                                     set("r2", "endpoint", "https://0123abcd.r2.cloudflarestorage.com"),
                                     set("r2", "region", "auto"), set("r2", "access_key_id", "kid"),
                                     setObscured("r2", "secret_access_key", "sec")));
    EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("r2")), QStringLiteral("media"));
}

TEST_F(CredentialCommands, AzureWritesAccountAndKeyThenStoresTheContainer)
{
    ASSERT_FALSE(errorOf(applyAzureBlobAccountKeyConfiguration("az", "store1", " -Zm9v== ", " box ")));
    // The account is written before the key, and the container is absent from the calls. It is
    // kept outside rclone's configuration, trimmed from " box " to "box".
    EXPECT_THAT(calls(), ElementsAre(kDump, create("az", "azureblob"), set("az", "account", "store1"),
                                     setObscured("az", "key", "-Zm9v==")));
    EXPECT_EQ(ObjectStorageScanPrefix::storedAzureContainer(QStringLiteral("az")), QStringLiteral("box"));
}

struct FtpCase {
    const char *label;
    // 64 bits wide, so that the table can hold a port that would change its value in an int.
    std::optional<qint64> port;
    std::optional<QString> password;
    QList<QStringList> tail;   // after host and user
};

class FtpKeys : public CredentialCommands, public ::testing::WithParamInterface<FtpCase> {};

TEST_P(FtpKeys, PortAndPasswordOnlyWhenGiven)
{
    const FtpCase &c = GetParam();
    ASSERT_FALSE(errorOf(applyFTPConfiguration("ftp", " files.example ", c.port, " me ", c.password)));
    // Host and user are written for every case, trimmed, and in this order; the optional keys come
    // after them.
    QList<QStringList> expected = {kDump, create("ftp", "ftp"), set("ftp", "host", "files.example"),
                                   set("ftp", "user", "me")};
    expected << c.tail;
    EXPECT_THAT(calls(), ElementsAreArray(expected));
}

// Port 0 counts as not given. 4294967318 is 2^32 + 22, so a cut to 32 bits would write 22 instead.
// A password of blanks writes no `pass` key, not even an empty one, so a stored password is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, FtpKeys,
    ::testing::Values(FtpCase{"NoPortNoPassword", std::nullopt, std::nullopt, {}},
                      FtpCase{"PortZero", 0, std::nullopt, {}},
                      FtpCase{"Port2121", 2121, std::nullopt, {set("ftp", "port", "2121")}},
                      // No upper bound, and no wrap-around past 32 bits.
                      FtpCase{"PortBeyond32Bits", 4294967318LL, std::nullopt,
                              {set("ftp", "port", "4294967318")}},
                      FtpCase{"PasswordOfBlanks", std::nullopt, QString("   "), {}},
                      FtpCase{"DashedPassword", 21, QString(" -p4ss "),
                              {set("ftp", "port", "21"), setObscured("ftp", "pass", "-p4ss")}}),
    [](const ::testing::TestParamInfo<FtpCase> &info) { return std::string(info.param.label); });

TEST_F(CredentialCommands, SftpKeyFileWinsOverAPassword)
{
    // The path returned here is the expected expansion of `~/.ssh/id_ed25519`.
    const QString key = sandbox.writeFile(QStringLiteral("home/.ssh/id_ed25519"), "key\n");
    ASSERT_FALSE(errorOf(applySFTPConfiguration("nas", "h", 2222, "u", QString("secret"), QString("~/.ssh/id_ed25519"))));
    // The given password "secret" appears nowhere. The key file is written first, and `pass` is
    // then blanked so that no older password stays beside the key.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("nas", "sftp"), set("nas", "host", "h"), set("nas", "user", "u"),
                                     set("nas", "port", "2222"), set("nas", "key_file", key),
                                     setVerbatim("nas", "pass", "")));
}

TEST_F(CredentialCommands, SftpPasswordClearsTheKeyFile)
{
    ASSERT_FALSE(errorOf(applySFTPConfiguration("nas", "h", std::nullopt, "u", QString(" -pw "), QString(" "))));
    // A key path of one blank counts as none, so the password is used. `key_file` is blanked
    // before the password is written, and the absent port causes no update.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("nas", "sftp"), set("nas", "host", "h"), set("nas", "user", "u"),
                                     set("nas", "key_file", ""), setObscured("nas", "pass", "-pw")));
}

TEST_F(CredentialCommands, SftpMissingKeyFileFailsAfterHostUserAndPort)
{
    const auto error = errorOf(applySFTPConfiguration("nas", "h", 22, "u", none, QString("~/.ssh/missing")));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MarblethorneError::scanFailed("nas", "SSH key file not found."));
    // The file is looked for after the port has been written, so those three values stay. Neither
    // `key_file` nor `pass` has been touched, and a secret stored earlier survives.
    EXPECT_THAT(calls(), ElementsAre(kDump, create("nas", "sftp"), set("nas", "host", "h"), set("nas", "user", "u"),
                                     set("nas", "port", "22")));
}

TEST_F(CredentialCommands, AnUnreadableConfigurationCreatesNothing)
{
    fake.clearReplies();
    // When the dump fails, the operation cannot know whether the remote exists, so it must stop: a
    // create could replace a remote it did not see.
    fake.addReply(kDump, {.exitCode = 1, .standardError = "Failed to load config file\n"});
    const auto error = errorOf(applyAzureBlobAccountKeyConfiguration("az", "a", "k", "c"));
    ASSERT_TRUE(error);
    EXPECT_THAT(calls(), ElementsAre(kDump));
    EXPECT_TRUE(ObjectStorageScanPrefix::storedAzureContainer(QStringLiteral("az")).isEmpty());
}

TEST_F(CredentialCommands, NoSecretReachesTheRunLog)
{
    // Declared outside the block because the capture ends with it, while the lines are examined
    // afterwards.
    QStringList lines;
    {
        RcloneLog log;
        // The access key ID counts as a secret as well. It is written by an update without an
        // obscuring flag, so hiding it cannot depend on that flag.
        ASSERT_FALSE(errorOf(applyS3AwsConfiguration("s3", "eu-west-1", "AKIDSECRETID", "topsecret-s3", "b")));
        ASSERT_FALSE(errorOf(applySFTPConfiguration("nas", "h", 22, "u", QString("topsecret-sftp"), none)));
        ASSERT_FALSE(errorOf(applyGCSConfiguration("gcs", "b", none, none, QString("{\"k\":\"topsecret-gcs\"}"))));
        lines = log.captured();
    }
    const QString all = lines.join(QLatin1Char('\n'));
    // This check gives the next two their worth: an empty log would pass both. It also shows that
    // the value alone is replaced, while the remote and the key stay readable.
    EXPECT_THAT(all.toStdString(), HasSubstr("config update --non-interactive --obscure -- nas pass <redacted>"));
    EXPECT_THAT(all.toStdString(), Not(HasSubstr("topsecret")));
    EXPECT_THAT(all.toStdString(), Not(HasSubstr("AKIDSECRETID")));
}

TEST(CredentialsWithoutRclone, FailAsNotInstalled)
{
    Sandbox sandbox;
    // An empty candidate list leaves no rclone to be found. The name hides the file's empty
    // optional, so the call below passes std::nullopt.
    ScopedRcloneCandidates none({});
    // Host and user are filled in so that the form's checks pass and the search for rclone is what
    // fails.
    const auto error = errorOf(applyFTPConfiguration("ftp", "h", std::nullopt, "u", std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), MarblethorneError::Kind::RcloneNotInstalled);
}

} // namespace
