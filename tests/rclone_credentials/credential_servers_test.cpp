// The credential operations with the real rclone: SFTP against `rclone serve
// sftp` (a password, and an ed25519 key made by ssh-keygen) and FTP against
// pyftpdlib, each remote then listed; the object stores and Google Cloud
// Storage checked in the configuration rclone wrote (no servers).
#include "CredentialTestSupport.h"

#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneCredentialConfiguration.h"
#include "rclone/RcloneRunner.h"

#include "support/Loopback.h"
#include "support/Sandbox.h"
#include "support/TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using namespace mt::RcloneCredentialConfiguration;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Used for the SFTP server and for `reveal`. The absolute path keeps both independent of PATH.
const QString kRclone = QStringLiteral("/usr/bin/rclone");
const QString kPython = QStringLiteral("/usr/bin/python3");

// The names at the top of a remote, through rclone's own listing.
QStringList listedNames(const QString &remote)
{
    // Goes through the program's own command builder and runner, so a listing proves that the
    // written remote can log in, not merely that its keys look right.
    const QStringList args = RcloneCommands::lsjson(remote, QString());
    const QString output = awaitTask(RcloneRunner::run(args, remote, {}));
    QStringList names;
    for (const QJsonValue &item : QJsonDocument::fromJson(output.toUtf8()).array())
        names << item.toObject().value(QStringLiteral("Name")).toString();
    // Sorted so that the comparison does not depend on the order in which a server lists its
    // entries.
    names.sort();
    return names;
}

// Whether rclone reveals the stored value as `plain` (it was stored obscured).
QString revealed(const QString &obscured)
{
    QProcess reveal;
    // Without input the process cannot sit waiting for something to be typed.
    reveal.setStandardInputFile(QProcess::nullDevice());
    // An obscured value is URL-safe base64 and can itself start with a dash, hence the `--`.
    reveal.start(kRclone, {"reveal", "--", obscured});
    reveal.waitForFinished(20000);
    // Removes the newline rclone prints after the text. A run that fails or takes longer than 20
    // seconds gives no usable text, and the caller's comparison fails.
    return QString::fromUtf8(reveal.readAllStandardOutput()).trimmed();
}

class CredentialServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One file at the top and one in a folder: a listing of the top must give "hello.txt" and
        // "sub", and never "deep.bin".
        served = sandbox.makeDir(QStringLiteral("served"));
        sandbox.writeFile(QStringLiteral("served/hello.txt"), "hello");
        sandbox.writeFile(QStringLiteral("served/sub/deep.bin"), QByteArray(10, 'x'));
    }
    void TearDown() override
    {
        // The server is a child process of the test, so it must be gone before the check for
        // leftover processes.
        server.reset();
        expectNoDescendants();
    }

    // Starts a server on a free loopback port and waits until it answers.
    int startServer(const QString &program, const std::function<QStringList(int)> &arguments)
    {
        // The port is picked before the program starts, because it is part of its arguments; the
        // callback builds them once the number is known.
        const int port = freeLoopbackPort();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns an int.
        EXPECT_NE(port, 0);
        server = std::make_unique<TestServer>(program, arguments(port));
        // Without the wait, the first login could arrive before the server listens. On failure,
        // the server's own output is added to the message.
        EXPECT_TRUE(waitForTcpPort(port)) << server->output().toStdString();
        return port;
    }

    Sandbox sandbox;
    QString served;
    // Empty until startServer runs. It is declared after the sandbox, so the process would also be
    // stopped before the folder it serves goes away.
    std::unique_ptr<TestServer> server;
};

} // namespace

TEST_F(CredentialServers, SftpWithAPasswordThatStartsWithADashIsListable)
{
    const QString password = QStringLiteral("-p4ss word");
    // The password is joined to its flag with `=`, so that the server's parser does not take the
    // leading dash for another flag.
    const int port = startServer(kRclone, [&](int p) {
        return QStringList{"serve", "sftp", served, "--addr", "127.0.0.1:" + QString::number(p), "--user", "me",
                           "--pass=" + password};
    });
    // The outer blanks are to be trimmed and the inner one kept; otherwise the login behind the
    // listing fails.
    ASSERT_FALSE(errorOf(applySFTPConfiguration("nas", "127.0.0.1", port, "me", " " + password + " ", std::nullopt)));
    EXPECT_THAT(listedNames("nas"), ElementsAre("hello.txt", "sub"));

    const QJsonObject block = remoteBlock("nas");
    EXPECT_EQ(valueOf(block, "type"), QStringLiteral("sftp"));
    EXPECT_EQ(valueOf(block, "host"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(valueOf(block, "user"), QStringLiteral("me"));
    EXPECT_EQ(valueOf(block, "port"), QString::number(port));
    EXPECT_TRUE(valueOf(block, "key_file").isEmpty());
    // rclone stores the password obscured, as it reads it.
    EXPECT_NE(valueOf(block, "pass"), password);
    // The inequality above would also hold for a damaged value, so the password is decoded again
    // and compared.
    EXPECT_EQ(revealed(valueOf(block, "pass")), password);
}

TEST_F(CredentialServers, SftpWithAnEd25519KeyIsListableAndTheKeyWinsOverAPassword)
{
    const QString keyPath = sandbox.home() + QStringLiteral("/.ssh/id_ed25519");
    // The folder must be there before ssh-keygen writes the key pair into it.
    sandbox.makeDir(QStringLiteral("home/.ssh"));
    QProcess keygen;
    keygen.setStandardInputFile(QProcess::nullDevice());
    // The empty `-N` makes a key without a passphrase, so neither ssh-keygen nor the later login
    // has to ask for one.
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", keyPath});
    ASSERT_TRUE(keygen.waitForFinished(20000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();

    // The server is given the public key and no password, so a successful listing means that the
    // key was used.
    const int port = startServer(kRclone, [&](int p) {
        return QStringList{"serve", "sftp", served, "--addr", "127.0.0.1:" + QString::number(p),
                           "--authorized-keys", keyPath + ".pub"};
    });
    // A stale password in the form is not written: the key is used.
    ASSERT_FALSE(errorOf(applySFTPConfiguration("nas", "127.0.0.1", port, "me", QString("not-the-password"),
                                                QString("~/.ssh/id_ed25519"))));
    EXPECT_THAT(listedNames("nas"), ElementsAre("hello.txt", "sub"));
    const QJsonObject block = remoteBlock("nas");
    // The form passed the path with `~`, and the configuration must hold the expanded one.
    EXPECT_EQ(valueOf(block, "key_file"), keyPath);
    EXPECT_TRUE(valueOf(block, "pass").isEmpty());
}

TEST_F(CredentialServers, FtpWithAPasswordThatStartsWithADashIsListable)
{
    const QString password = QStringLiteral("-ftp secret");
    // pyftpdlib runs as a Python module and serves the same folder, so the expected listing equals
    // the SFTP one.
    const int port = startServer(kPython, [&](int p) {
        return QStringList{"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(p), "-d", served,
                           "--username=me", "--password=" + password};
    });
    ASSERT_FALSE(errorOf(applyFTPConfiguration("files", "127.0.0.1", port, "me", password)));
    EXPECT_THAT(listedNames("files"), ElementsAre("hello.txt", "sub"));
    const QJsonObject block = remoteBlock("files");
    EXPECT_EQ(valueOf(block, "type"), QStringLiteral("ftp"));
    EXPECT_EQ(revealed(valueOf(block, "pass")), password);

    // Saving again without a password keeps the stored one.
    ASSERT_FALSE(errorOf(applyFTPConfiguration("files", "127.0.0.1", port, "me", std::nullopt)));
    // Works only if the second save left `pass` alone: the server still demands the password, and
    // the form did not supply it.
    EXPECT_THAT(listedNames("files"), ElementsAre("hello.txt", "sub"));
}

TEST_F(CredentialServers, S3AndR2AreWrittenAsRcloneReadsThem)
{
    // The secret combines a leading dash with `/`, `+` and `=`, characters that would show any
    // quoting or encoding on the way.
    ASSERT_FALSE(errorOf(applyS3AwsConfiguration("aws", " eu-central-1 ", "AKIA1", "-sec/ret+key=", "photos")));
    const QJsonObject aws = remoteBlock("aws");
    EXPECT_EQ(valueOf(aws, "type"), QStringLiteral("s3"));
    EXPECT_EQ(valueOf(aws, "provider"), QStringLiteral("AWS"));
    EXPECT_EQ(valueOf(aws, "region"), QStringLiteral("eu-central-1"));
    EXPECT_EQ(valueOf(aws, "access_key_id"), QStringLiteral("AKIA1"));
    // rclone keeps this secret as given: obscuring it ourselves would break it.
    EXPECT_EQ(valueOf(aws, "secret_access_key"), QStringLiteral("-sec/ret+key="));
    EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("aws")), QStringLiteral("photos"));

    // The account ID has to come back inside the endpoint's host name, and the bucket from the
    // program's own store.
    ASSERT_FALSE(errorOf(applyS3CloudflareR2Configuration("r2", "a1b2c3", "kid", "sec", "media")));
    const QJsonObject r2 = remoteBlock("r2");
    EXPECT_EQ(valueOf(r2, "provider"), QStringLiteral("Cloudflare"));
    EXPECT_EQ(valueOf(r2, "endpoint"), QStringLiteral("https://a1b2c3.r2.cloudflarestorage.com"));
    EXPECT_EQ(valueOf(r2, "region"), QStringLiteral("auto"));
    EXPECT_EQ(valueOf(r2, "secret_access_key"), QStringLiteral("sec"));
    EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("r2")), QStringLiteral("media"));
}

TEST_F(CredentialServers, AzureIsWrittenAsRcloneReadsIt)
{
    // Passed with `--obscure` like a password, yet rclone keeps this option as given, so the key
    // reads back unchanged, padding included.
    ASSERT_FALSE(errorOf(applyAzureBlobAccountKeyConfiguration("az", "store1", "-a2V5Cg==", "box")));
    const QJsonObject az = remoteBlock("az");
    EXPECT_EQ(valueOf(az, "type"), QStringLiteral("azureblob"));
    EXPECT_EQ(valueOf(az, "account"), QStringLiteral("store1"));
    EXPECT_EQ(valueOf(az, "key"), QStringLiteral("-a2V5Cg=="));
    EXPECT_EQ(ObjectStorageScanPrefix::storedAzureContainer(QStringLiteral("az")), QStringLiteral("box"));
}

TEST_F(CredentialServers, GcsPastedKeyOnAFreshStubFinishesWithoutASignIn)
{
    // Without --non-interactive, rclone would start a browser sign-in for the
    // new gcs remote here and wait for it forever.
    const QString pasted =
        QStringLiteral(R"({"type":"service_account","project_id":"p","private_key_id":"1","client_email":"a@p.iam"})");
    // The remote does not exist yet, so this call covers both the creation and the updates of a
    // type that rclone can also sign in to through a browser.
    ASSERT_FALSE(errorOf(applyGCSConfiguration("gcs", "bucket", QString("4711"), std::nullopt, pasted)));
    const QJsonObject gcs = remoteBlock("gcs");
    EXPECT_EQ(valueOf(gcs, "type"), QStringLiteral("gcs"));
    EXPECT_EQ(valueOf(gcs, "service_account_credentials"), pasted);
    EXPECT_TRUE(valueOf(gcs, "service_account_file").isEmpty());
    EXPECT_EQ(valueOf(gcs, "project_number"), QStringLiteral("4711"));
    // A finished browser sign-in would have left a token in the block.
    EXPECT_FALSE(gcs.contains(QStringLiteral("token")));

    // Switching to a key file clears the pasted key and keeps the project number.
    const QString keyFile = sandbox.writeFile(QStringLiteral("home/sa.json"), pasted.toUtf8());
    // No project number is given this time. That means no update and not a blank one, so 4711 must
    // still be there below.
    ASSERT_FALSE(errorOf(applyGCSConfiguration("gcs", "bucket", std::nullopt, QString("~/sa.json"), std::nullopt)));
    const QJsonObject after = remoteBlock("gcs");
    EXPECT_EQ(valueOf(after, "service_account_file"), keyFile);
    EXPECT_TRUE(valueOf(after, "service_account_credentials").isEmpty());
    EXPECT_EQ(valueOf(after, "project_number"), QStringLiteral("4711"));
}
