// Whether a remote's configuration holds the minimum its service needs to be
// listed: the per-type rules behind RcloneAdapter::isConfigured, for the five
// services whose set-up the system completes with its own credential forms
// (s3, gcs, azureblob, ftp, sftp). Every other type is always ready.
//
//   const RemoteDumpBlock block = dump.value(QStringLiteral("nas"));
//   mt::RemoteReadiness::remoteHasMinimalListingSetup(QStringLiteral("sftp"), QStringLiteral("nas"), block);
//
// Types are compared as exact text ("S3" is not "s3"). The object storage
// rules also need the bucket or container stored for the remote
// (GCSScanSettings, ObjectStorageScanPrefix) and read the user defaults.
// Blocks are data from the user's configuration: they are only read here.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace mt::RemoteReadiness {

bool remoteHasMinimalListingSetup(const QString &rcloneType, const QString &remoteName,
                                  const QJsonObject &block);

// A dump value as text: a text unchanged; a number as its plain decimal form,
// a Boolean as "1" or "0"; anything else (absent included) as "".
QString jsonString(const QJsonValue &value);
// A Boolean unchanged; otherwise whether jsonString of the value, lower-cased
// and not trimmed, is "true", "1" or "yes".
bool jsonTruthy(const QJsonValue &value);
// Whether jsonString of block[key], trimmed of white space and line breaks,
// is not empty.
bool isSet(const QJsonObject &block, const QString &key);

// Whether the output of `rclone listremotes` lists `remoteID`: some line,
// trimmed of spaces and tabs (not of line breaks), is exactly remoteID + ":".
bool listRemotesOutputNames(const QString &output, const QString &remoteID);

} // namespace mt::RemoteReadiness
