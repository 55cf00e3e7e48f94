// The six services set up through a native credential form instead of a
// browser sign-in: Google Cloud Storage, Amazon S3, Cloudflare R2, Azure Blob
// Storage, FTP and SFTP. Each operation validates what the user entered,
// makes sure the remote exists, writes the values into it with one
// `rclone config update` per key (always non-interactive, so an OAuth backend
// never starts waiting for a browser), and for S3, R2 and Azure records the
// bucket or container the account is scanned from.
//
//   co_await mt::RcloneCredentialConfiguration::applySFTPConfiguration(
//       QStringLiteral("nas"), QStringLiteral("192.0.2.7"), 2222, QStringLiteral("me"),
//       std::nullopt, QStringLiteral("~/.ssh/id_ed25519"));
//
// Rules shared by all six:
//  - every entered text is trimmed of white space and line breaks at both ends
//    first (passwords and pasted keys too); an absent optional counts as
//    empty. The remote name is used exactly as given: it is the account's
//    identity everywhere else;
//  - the first failed check throws MarblethorneError::scanFailed(remoteName,
//    <the form's sentence>) before any rclone command runs;
//  - values go after "--" on rclone's command line, so a password or key that
//    starts with "-" is stored as it is; "--obscure" is passed where rclone is
//    to store a value obscured (rclone obscures only its password options:
//    S3, Azure and pasted GCS keys stay as given, which is how rclone reads
//    them); a password that is cleared is written with "--no-obscure", so it
//    is stored as the empty text rather than as an obscured empty password;
//  - a failed rclone run ends the operation with the runner's error; what was
//    written before stays written, and the bucket or container is then not
//    stored;
//  - the credentials are written only into the rclone configuration; nothing
//    here keeps a copy, and the run log shows no value (RcloneCommands::logText).
//
// The coroutines resume on the main thread when started there (the runner's
// rule). The Google Cloud Storage bucket is only checked here; the caller
// stores it (GCSScanSettings).
#pragma once

#include "platform/Cancellation.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace mt::RcloneCredentialConfiguration {

// The host name that follows the account ID in an R2 endpoint.
inline constexpr const char *kR2EndpointDomain = "r2.cloudflarestorage.com";

// Google Cloud Storage ("gcs"): a service account key, either as a file
// (`keyFilePath`, a leading "~" meaning the home folder) or pasted.
QCoro::Task<void> applyGCSConfiguration(QString remoteName, QString bucket, std::optional<QString> projectNumber,
                                        std::optional<QString> keyFilePath,
                                        std::optional<QString> serviceAccountJSON, CancellationToken token = {});

// Amazon S3 ("s3", provider "AWS").
QCoro::Task<void> applyS3AwsConfiguration(QString remoteName, QString region, QString accessKeyId,
                                          QString secretAccessKey, QString bucket, CancellationToken token = {});

// Cloudflare R2 ("s3", provider "Cloudflare"), endpoint
// https://<accountId>.r2.cloudflarestorage.com.
QCoro::Task<void> applyS3CloudflareR2Configuration(QString remoteName, QString accountId, QString accessKeyId,
                                                   QString secretAccessKey, QString bucket,
                                                   CancellationToken token = {});

// Azure Blob Storage ("azureblob") with a storage account key.
QCoro::Task<void> applyAzureBlobAccountKeyConfiguration(QString remoteName, QString account, QString storageKey,
                                                        QString container, CancellationToken token = {});

// FTP ("ftp"). An absent port (or one below 1) and an absent or empty password
// leave the stored ones unchanged. A port has no upper bound: the number the
// user typed is written as it is, never cut to a narrower type.
QCoro::Task<void> applyFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port, QString user,
                                        std::optional<QString> password, CancellationToken token = {});

// SFTP ("sftp") with a password or an SSH private key file; a key file wins
// over a password (the stored password is then cleared).
QCoro::Task<void> applySFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port, QString user,
                                         std::optional<QString> password, std::optional<QString> keyFilePath,
                                         CancellationToken token = {});

// The R2 endpoint for an account ID, or nothing when the ID would not stay
// the start of the host name.
std::optional<QString> r2Endpoint(const QString &accountId);

// `path` with a leading "~" (alone or followed by "/") replaced by the home folder.
QString expandTilde(const QString &path);

} // namespace mt::RcloneCredentialConfiguration
