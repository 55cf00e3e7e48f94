/*
 * Turns credentials entered in the app into the configuration of an rclone remote. Each service
 * follows the same path: trim the input, reject missing fields, make sure a remote of the right
 * type exists, then write its keys one after another. Every key is a separate rclone run, so an
 * error or a cancellation partway leaves the keys already written in place. For S3 and Azure the
 * bucket or container is handed to ObjectStorageScanPrefix as the last step, after all runs have
 * succeeded.
 */
#include "rclone/RcloneCredentialConfiguration.h"

#include "errors/MarblethorneError.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneRemoteStubs.h"
#include "rclone/RcloneRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace mt::RcloneCredentialConfiguration {

namespace {

using Obscure = RcloneCommands::Obscure;

// An absent text and one of blanks both become empty, so callers need only isEmpty() to ask
// whether an optional field was filled in.
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

[[noreturn]] void fail(const QString &remoteName, const char *message)
{
    // Decoded as UTF-8 because a message may hold characters outside ASCII, such as the dash in
    // the one about pasted JSON. Thrown inside a coroutine, the error reaches whoever awaits it.
    throw MarblethorneError::scanFailed(remoteName, QString::fromUtf8(message));
}

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// could dangle while the run is awaited. The remote name serves both as an argument and as the
// error label of the run.
QCoro::Task<void> setKey(QString remoteName, QString key, QString value, Obscure obscure, CancellationToken token)
{
    const QStringList args = RcloneCommands::configUpdate(remoteName, key, value, obscure);
    co_await RcloneRunner::run(args, remoteName, std::move(token));
}

// Host, user and port: the first steps of both FTP and SFTP.
QCoro::Task<void> setHostUserPort(QString remoteName, QString host, QString user, std::optional<qint64> port,
                                  CancellationToken token)
{
    // The token is copied into each call, not moved, since the following steps need it as well.
    co_await setKey(remoteName, QStringLiteral("host"), host, Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("user"), user, Obscure::No, token);
    // An absent port, 0 or a negative number writes no port key at all.
    if (port && *port >= 1)
        co_await setKey(remoteName, QStringLiteral("port"), QString::number(*port), Obscure::No, token);
}

bool existsAt(const QString &path)
{
    // Follows symbolic links, so a link whose target is gone counts as missing.
    return QFileInfo::exists(path);
}

} // namespace

// Replaces a leading "~" by the home folder. Only "~" alone and "~/..." are expanded; "~name/key"
// and a "~" further inside come back unchanged.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) drops just the "~" and keeps the slash, so "~/keys/a.json" becomes the home folder
    // followed by "/keys/a.json".
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Builds the endpoint address from the account ID, or returns nothing when the ID cannot be part
// of a host name. The candidate host is given to QUrl and read back; the ID is accepted only if
// the same host returns.
std::optional<QString> r2Endpoint(const QString &accountId)
{
    const QString host = accountId + QLatin1Char('.') + QLatin1String(kR2EndpointDomain);
    // An ID holding a character that ends a host name ("/", "@", ":", a blank
    // and so on) would send the keys to another server.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    // QUrl lowercases host names, so the comparison ignores case. The empty ID needs its own test,
    // as the host would then begin with a dot. The address returned below uses the host as built,
    // with the letter case of the ID kept.
    if (accountId.isEmpty() || !url.isValid() || url.host().compare(host, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return QStringLiteral("https://") + host;
}

QCoro::Task<void> applyGCSConfiguration(QString remoteName, QString bucket, std::optional<QString> projectNumber,
                                        std::optional<QString> keyFilePath,
                                        std::optional<QString> serviceAccountJSON, CancellationToken token)
{
    // The parameter is the coroutine's own copy, so trimming it in place does not touch the
    // caller's text.
    bucket = bucket.trimmed();
    const QString project = trimmedOrEmpty(projectNumber);
    const QString keyFile = trimmedOrEmpty(keyFilePath);
    const QString pastedKey = trimmedOrEmpty(serviceAccountJSON);

    if (bucket.isEmpty())
        fail(remoteName, "Enter a bucket name.");
    // Together with the next test this leaves exactly one credential source filled in, which is
    // what lets the branch below look at the key file alone.
    if (!keyFile.isEmpty() && !pastedKey.isEmpty())
        fail(remoteName, "Use either a key file or pasted JSON—not both.");
    if (keyFile.isEmpty() && pastedKey.isEmpty())
        fail(remoteName, "Choose a service account JSON key file, or paste the JSON.");

    co_await RcloneRemoteStubs::ensureRemoteStubExists(remoteName, QStringLiteral("gcs"), token);

    if (!keyFile.isEmpty()) {
        const QString expanded = expandTilde(keyFile);
        // Checked on the expanded path, and before the key is written, so a path that does not
        // exist is never stored.
        if (!existsAt(expanded))
            fail(remoteName, "Key file not found at path.");
        co_await setKey(remoteName, QStringLiteral("service_account_file"), expanded, Obscure::No, token);
        // Clears the other credential source, so that a remote set up earlier with pasted JSON
        // does not keep it beside the key file. The else branch does the same in reverse.
        co_await setKey(remoteName, QStringLiteral("service_account_credentials"), QString(), Obscure::No, token);
    } else {
        co_await setKey(remoteName, QStringLiteral("service_account_file"), QString(), Obscure::No, token);
        co_await setKey(remoteName, QStringLiteral("service_account_credentials"), pastedKey, Obscure::Yes, token);
    }
    if (!project.isEmpty())
        co_await setKey(remoteName, QStringLiteral("project_number"), project, Obscure::No, token);
}

QCoro::Task<void> applyS3AwsConfiguration(QString remoteName, QString region, QString accessKeyId,
                                          QString secretAccessKey, QString bucket, CancellationToken token)
{
    region = region.trimmed();
    accessKeyId = accessKeyId.trimmed();
    secretAccessKey = secretAccessKey.trimmed();
    bucket = bucket.trimmed();

    // All fields are checked before the first rclone run, so incomplete input leaves the
    // configuration untouched.
    if (region.isEmpty())
        fail(remoteName, "Enter an AWS region (e.g. us-east-1).");
    if (accessKeyId.isEmpty() || secretAccessKey.isEmpty())
        fail(remoteName, "Enter access key ID and secret access key.");
    if (bucket.isEmpty())
        fail(remoteName, "Enter a bucket name.");

    co_await RcloneRemoteStubs::ensureRemoteStubExists(remoteName, QStringLiteral("s3"), token);
    // The spelling matters: RcloneAdapter::s3ConfigMatchesCatalogVariant is documented to accept
    // exactly "AWS", or an empty provider, for the standard variant.
    co_await setKey(remoteName, QStringLiteral("provider"), QStringLiteral("AWS"), Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("region"), region, Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("access_key_id"), accessKeyId, Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("secret_access_key"), secretAccessKey, Obscure::Yes, token);
    // Reached only when every run above succeeded, because a failed one throws out of the
    // coroutine and the bucket is then not recorded.
    ObjectStorageScanPrefix::setS3Bucket(bucket, remoteName);
}

QCoro::Task<void> applyS3CloudflareR2Configuration(QString remoteName, QString accountId, QString accessKeyId,
                                                   QString secretAccessKey, QString bucket, CancellationToken token)
{
    accountId = accountId.trimmed();
    accessKeyId = accessKeyId.trimmed();
    secretAccessKey = secretAccessKey.trimmed();
    bucket = bucket.trimmed();

    if (accountId.isEmpty())
        fail(remoteName, "Enter your Cloudflare account ID.");
    if (accessKeyId.isEmpty() || secretAccessKey.isEmpty())
        fail(remoteName, "Enter the R2 access key ID and secret.");
    if (bucket.isEmpty())
        fail(remoteName, "Enter a bucket name.");
    // Derived before the remote is created, so an ID that cannot form a host name is refused
    // without any change to the configuration. The message is the same as for an empty ID.
    const std::optional<QString> endpoint = r2Endpoint(accountId);
    if (!endpoint)
        fail(remoteName, "Enter your Cloudflare account ID.");

    co_await RcloneRemoteStubs::ensureRemoteStubExists(remoteName, QStringLiteral("s3"), token);
    // This value separates the remote from an AWS one of the same rclone type "s3"; the catalogue
    // match expects exactly "Cloudflare".
    co_await setKey(remoteName, QStringLiteral("provider"), QStringLiteral("Cloudflare"), Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("endpoint"), *endpoint, Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("region"), QStringLiteral("auto"), Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("access_key_id"), accessKeyId, Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("secret_access_key"), secretAccessKey, Obscure::Yes, token);
    ObjectStorageScanPrefix::setS3Bucket(bucket, remoteName);
}

QCoro::Task<void> applyAzureBlobAccountKeyConfiguration(QString remoteName, QString account, QString storageKey,
                                                        QString container, CancellationToken token)
{
    account = account.trimmed();
    storageKey = storageKey.trimmed();
    container = container.trimmed();

    if (account.isEmpty() || storageKey.isEmpty())
        fail(remoteName, "Enter storage account name and key.");
    if (container.isEmpty())
        fail(remoteName, "Enter a container name.");

    co_await RcloneRemoteStubs::ensureRemoteStubExists(remoteName, QStringLiteral("azureblob"), token);
    co_await setKey(remoteName, QStringLiteral("account"), account, Obscure::No, token);
    co_await setKey(remoteName, QStringLiteral("key"), storageKey, Obscure::Yes, token);
    // The container is not written as a key of the remote; it is recorded on its own, under the
    // remote's name, once the account and key are stored.
    ObjectStorageScanPrefix::setAzureContainer(container, remoteName);
}

QCoro::Task<void> applyFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port, QString user,
                                        std::optional<QString> password, CancellationToken token)
{
    host = host.trimmed();
    user = user.trimmed();
    const QString pass = trimmedOrEmpty(password);

    if (host.isEmpty() || user.isEmpty())
        fail(remoteName, "Enter host and username.");

    co_await RcloneRemoteStubs::ensureRemoteStubExists(remoteName, QStringLiteral("ftp"), token);
    co_await setHostUserPort(remoteName, host, user, port, token);
    // The password is optional for FTP. Without one, or with only blanks, no "pass" key is written
    // and the setup still succeeds.
    if (!pass.isEmpty())
        co_await setKey(remoteName, QStringLiteral("pass"), pass, Obscure::Yes, token);
}

QCoro::Task<void> applySFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port, QString user,
                                         std::optional<QString> password, std::optional<QString> keyFilePath,
                                         CancellationToken token)
{
    host = host.trimmed();
    user = user.trimmed();
    const QString pass = trimmedOrEmpty(password);
    const QString keyFile = trimmedOrEmpty(keyFilePath);

    if (host.isEmpty() || user.isEmpty())
        fail(remoteName, "Enter host and username.");
    // Unlike FTP, at least one of password and key file is required. Both may be given, in which
    // case the key file wins and the password is not stored.
    if (pass.isEmpty() && keyFile.isEmpty())
        fail(remoteName, "Enter a password or choose an SSH private key file.");

    co_await RcloneRemoteStubs::ensureRemoteStubExists(remoteName, QStringLiteral("sftp"), token);
    co_await setHostUserPort(remoteName, host, user, port, token);
    if (!keyFile.isEmpty()) {
        // rclone receives the expanded path, the same one whose existence is tested next.
        const QString expanded = expandTilde(keyFile);
        if (!existsAt(expanded))
            fail(remoteName, "SSH key file not found.");
        co_await setKey(remoteName, QStringLiteral("key_file"), expanded, Obscure::No, token);
        // Exactly empty: rclone would otherwise store an obscured empty password.
        const QStringList clearPass = RcloneCommands::configUpdateVerbatim(remoteName, QStringLiteral("pass"), QString());
        co_await RcloneRunner::run(clearPass, remoteName, token);
    } else {
        // An ordinary update is enough to clear this key, since it holds a path; only the password
        // option needs the verbatim form used above. Clearing it keeps an earlier key file from
        // remaining beside the new password.
        co_await setKey(remoteName, QStringLiteral("key_file"), QString(), Obscure::No, token);
        co_await setKey(remoteName, QStringLiteral("pass"), pass, Obscure::Yes, token);
    }
}

} // namespace mt::RcloneCredentialConfiguration
