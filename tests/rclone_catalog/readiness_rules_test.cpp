// The per-type rules that decide whether a listed remote is set up enough to
// be listed, and the readers of dump values they rest on.
#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RemoteReadiness.h"

#include "support/Sandbox.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace mt;

namespace {

// Builds a configuration block from key and value pairs. Values are QJsonValue, so a test can mix
// texts, numbers, booleans and objects. A key given twice keeps the last value, because insert
// replaces.
QJsonObject block(std::initializer_list<std::pair<const char *, QJsonValue>> entries)
{
    QJsonObject result;
    for (const auto &[key, value] : entries)
        result.insert(QLatin1String(key), value);
    return result;
}

// The default remote "acct" is the name under which most tests store their bucket or container.
// Passing another name asks about a remote that does not have that setting.
bool ready(const char *type, const QJsonObject &b, const char *remote = "acct")
{
    return RcloneAdapter::remoteHasMinimalListingSetup(QLatin1String(type), QLatin1String(remote), b);
}

// GoogleTest builds a new fixture for each test, so each one gets its own sandbox. Tests can then
// begin by checking that a remote without a stored bucket is not ready.
class ReadinessRules : public ::testing::Test {
protected:
    test::Sandbox sandbox;   // the stored buckets live in the sandbox's user defaults
};

} // namespace

TEST(DumpValues, JsonStringReadsTextsAndNumbersOnly)
{
    // Text is returned as it is, blanks included. Trimming is left to the rules that use the
    // value.
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(QStringLiteral(" x "))), QStringLiteral(" x "));
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(21)), QStringLiteral("21"));
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(-3)), QStringLiteral("-3"));
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(1.5)), QStringLiteral("1.5"));
    // A whole number is written without a decimal part, even when it was given as a double.
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(2.0)), QStringLiteral("2"));
    // All 19 digits must survive. A detour through double would round this value up to
    // 9223372036854775808.
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(std::numeric_limits<qint64>::max())),
              QStringLiteral("9223372036854775807"));
    // Booleans read as "1" and "0", the same texts as the numbers.
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(true)), QStringLiteral("1"));
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(false)), QStringLiteral("0"));
    // Null, undefined, arrays and objects have no text form and read as empty, so a caller cannot
    // tell them from an empty value.
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(QJsonValue::Null)), QString());
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(QJsonValue::Undefined)), QString());
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(QJsonArray{QStringLiteral("a")})), QString());
    EXPECT_EQ(RcloneAdapter::jsonString(QJsonValue(QJsonObject{{QStringLiteral("a"), 1}})), QString());
}

TEST(DumpValues, JsonTruthy)
{
    // Accepted are true, the number 1 and the texts "true", "yes" and "1", with letter case
    // ignored. This is not a test for non-zero, as the number 2 is false. Text is compared whole,
    // so a leading blank is enough to fail.
    const std::pair<QJsonValue, bool> table[] = {
        {true, true},
        {false, false},
        {QStringLiteral("true"), true},
        {QStringLiteral("TRUE"), true},
        {QStringLiteral("Yes"), true},
        {QStringLiteral("1"), true},
        {1, true},
        {0, false},
        {2, false},
        {QStringLiteral(" true"), false},   // not trimmed
        {QStringLiteral("on"), false},
        {QString(), false},
        {QJsonValue(QJsonValue::Null), false},
        {QJsonValue(QJsonValue::Undefined), false},
    };
    for (const auto &[value, expected] : table)
        EXPECT_EQ(RcloneAdapter::jsonTruthy(value), expected) << RcloneAdapter::jsonString(value).toStdString();
}

TEST(ListRemotesOutput, OnlyAnExactNameWithColonCounts)
{
    // The second line has blanks on both sides and still names "work", since lines are trimmed.
    // "work2" begins with "work" but is a different remote, and "my remote" keeps its inner space.
    const QString out = QStringLiteral("work2:\n  work:\t\nmy remote:\n");
    EXPECT_TRUE(RemoteReadiness::listRemotesOutputNames(out, QStringLiteral("work")));
    EXPECT_TRUE(RemoteReadiness::listRemotesOutputNames(out, QStringLiteral("work2")));
    EXPECT_TRUE(RemoteReadiness::listRemotesOutputNames(out, QStringLiteral("my remote")));
    // A part of a name does not count, neither "wor" here nor "my" below, and neither does another
    // letter case.
    EXPECT_FALSE(RemoteReadiness::listRemotesOutputNames(out, QStringLiteral("wor")));
    EXPECT_FALSE(RemoteReadiness::listRemotesOutputNames(out, QStringLiteral("Work")));
    EXPECT_FALSE(RemoteReadiness::listRemotesOutputNames(out, QStringLiteral("my")));
    EXPECT_FALSE(RemoteReadiness::listRemotesOutputNames(QString(), QStringLiteral("work")));
    // Line breaks other than the line feed are part of the line.
    EXPECT_FALSE(RemoteReadiness::listRemotesOutputNames(QStringLiteral("work:\r\n"), QStringLiteral("work")));
}

TEST_F(ReadinessRules, SftpNeedsHostUserAndASecret)
{
    // Host and user alone are not enough. This block is the base to which the loop adds one secret
    // at a time.
    const QJsonObject hostUser = block({{"type", "sftp"}, {"host", "h"}, {"user", "u"}});
    EXPECT_FALSE(ready("sftp", hostUser));
    // Any one of the three secrets is sufficient, so each is tried without the others.
    for (const char *secret : {"pass", "key_file", "key_pem"}) {
        QJsonObject b = hostUser;
        b.insert(QLatin1String(secret), QStringLiteral("x"));
        EXPECT_TRUE(ready("sftp", b)) << secret;
        // Replaces the value stored under the same key. A secret made of blanks counts as missing.
        b.insert(QLatin1String(secret), QStringLiteral(" \n"));
        EXPECT_FALSE(ready("sftp", b)) << secret;
    }
    // A secret does not make up for a missing user, a missing host or, in the last check, a host
    // that is only a tab.
    EXPECT_FALSE(ready("sftp", block({{"host", "h"}, {"pass", "p"}})));
    EXPECT_FALSE(ready("sftp", block({{"user", "u"}, {"key_file", "/k"}})));
    EXPECT_FALSE(ready("sftp", block({{"host", "\t"}, {"user", "u"}, {"pass", "p"}})));
}

TEST_F(ReadinessRules, FtpNeedsHostAndUser)
{
    // Unlike SFTP, no password is required.
    EXPECT_TRUE(ready("ftp", block({{"host", "h"}, {"user", "u"}})));
    EXPECT_FALSE(ready("ftp", block({{"host", "h"}})));
    EXPECT_FALSE(ready("ftp", block({{"user", "u"}})));
    // A numeric value counts as its text.
    EXPECT_TRUE(ready("ftp", block({{"host", 21}, {"user", "u"}})));
    // An object has no text form, so this host counts as missing, whereas the number 21 above
    // reads as "21".
    EXPECT_FALSE(ready("ftp", block({{"host", QJsonObject()}, {"user", "u"}})));
}

TEST_F(ReadinessRules, S3NeedsAStoredBucketFirst)
{
    const QJsonObject keys = block({{"provider", "AWS"}, {"access_key_id", "a"}, {"secret_access_key", "s"}});
    // Provider and both keys are present, yet the remote is not ready: without a stored bucket,
    // credentials do not help.
    EXPECT_FALSE(ready("s3", keys));
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("media"), QStringLiteral("acct"));
    // Same block as before. Only the stored setting has changed, so readiness depends on the user
    // defaults as well as on the configuration.
    EXPECT_TRUE(ready("s3", keys));
    // The bucket belongs to one remote only.
    EXPECT_FALSE(ready("s3", keys, "other"));
    // An Azure container of the same remote is no S3 bucket.
    ObjectStorageScanPrefix::setAzureContainer(QStringLiteral("c"), QStringLiteral("other"));
    EXPECT_FALSE(ready("s3", keys, "other"));
}

TEST_F(ReadinessRules, S3CredentialAlternatives)
{
    // Stored up front, so that in the cases below only the block decides.
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("media"), QStringLiteral("acct"));
    struct Case {
        QJsonObject block;
        bool expected;
        const char *why;
    };
    // A provider that is not blank is needed in each case. On top of that one of three ways must
    // be complete: env_auth with a true value, a role_arn, or both keys. For example,
    // "access_key_id" alone fails, and "env_auth" set to "true" fails when the provider is a
    // single blank.
    const Case cases[] = {
        {block({{"provider", "AWS"}, {"env_auth", "true"}}), true, "env_auth true"},
        {block({{"provider", "AWS"}, {"env_auth", "Yes"}}), true, "env_auth Yes"},
        {block({{"provider", "AWS"}, {"env_auth", "1"}}), true, "env_auth 1"},
        {block({{"provider", "AWS"}, {"env_auth", true}}), true, "env_auth Boolean"},
        {block({{"provider", "AWS"}, {"env_auth", "false"}}), false, "env_auth false"},
        {block({{"provider", "AWS"}, {"role_arn", "arn:aws:iam::1:role/r"}}), true, "role_arn"},
        {block({{"provider", "AWS"}, {"access_key_id", "a"}}), false, "only one key"},
        {block({{"provider", "AWS"}, {"access_key_id", "a"}, {"secret_access_key", "  "}}), false, "blank secret"},
        {block({{"access_key_id", "a"}, {"secret_access_key", "s"}}), false, "provider missing"},
        {block({{"provider", " "}, {"env_auth", "true"}}), false, "provider blank"},
        {block({{"provider", "Cloudflare"}, {"access_key_id", "a"}, {"secret_access_key", "s"}}), true, "R2 keys"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ready("s3", c.block), c.expected) << c.why;
}

TEST_F(ReadinessRules, GcsNeedsABucketAndAServiceAccount)
{
    const QJsonObject file = block({{"service_account_file", "/k.json"}});
    // The service account is there but the bucket is not, so the answer is no until the next line
    // stores one.
    EXPECT_FALSE(ready("gcs", file));
    GCSScanSettings::setStoredBucket(QStringLiteral("photos"), QStringLiteral("acct"));
    EXPECT_TRUE(ready("gcs", file));
    // Credentials given inline count as much as a path to a file, unless they are blank.
    EXPECT_TRUE(ready("gcs", block({{"service_account_credentials", "{\"type\":\"service_account\"}"}})));
    EXPECT_FALSE(ready("gcs", block({{"service_account_credentials", " \n\t"}})));
    // A token is not accepted in place of a service account, although the bucket is stored.
    EXPECT_FALSE(ready("gcs", block({{"token", "{}"}})));
    // The S3 bucket setting is not the GCS bucket.
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("b"), QStringLiteral("other"));
    EXPECT_FALSE(ready("gcs", file, "other"));
}

TEST_F(ReadinessRules, AzureNeedsAContainerAndACredential)
{
    const QJsonObject sas = block({{"sas_url", "https://a.blob.core.windows.net/c?sig=x"}});
    // As with the buckets, a credential without a stored container is not enough.
    EXPECT_FALSE(ready("azureblob", sas));
    ObjectStorageScanPrefix::setAzureContainer(QStringLiteral("box"), QStringLiteral("acct"));
    EXPECT_TRUE(ready("azureblob", sas));
    // Three credentials are accepted: a SAS URL, a connection string, or account and key together.
    // The checks that follow show that account or key alone fails.
    EXPECT_TRUE(ready("azureblob", block({{"connection_string", "DefaultEndpointsProtocol=https"}})));
    EXPECT_TRUE(ready("azureblob", block({{"account", "a"}, {"key", "k"}})));
    EXPECT_FALSE(ready("azureblob", block({{"account", "a"}})));
    EXPECT_FALSE(ready("azureblob", block({{"key", "k"}})));
    EXPECT_FALSE(ready("azureblob", QJsonObject()));
}

TEST_F(ReadinessRules, OtherTypesAreAlwaysReadyAndTypesCompareExactly)
{
    // Types without a rule are ready even with an empty block. "S3", "SFTP" and " sftp" land here
    // because types are compared without trimming or case folding, so their stricter rules do not
    // apply.
    for (const char *type : {"drive", "dropbox", "local", "webdav", "S3", "SFTP", " sftp", ""})
        EXPECT_TRUE(ready(type, QJsonObject())) << type;
    // The token's content is not examined, so being ready does not mean that the remote can log
    // in.
    EXPECT_TRUE(ready("drive", block({{"token", "garbage"}})));
}
