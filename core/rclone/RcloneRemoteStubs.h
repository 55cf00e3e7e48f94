// Creating and deleting remotes of the user's rclone configuration, always
// through rclone's own commands (the file is never touched here).
//
//   co_await mt::RcloneRemoteStubs::ensureRemoteStubExists(QStringLiteral("s3"), QStringLiteral("s3"), token);
//   co_await mt::RcloneRemoteStubs::deleteRemote(QStringLiteral("old"), token);
//   co_await mt::RcloneRemoteStubs::deleteRemotesWithNamePrefix(QStringLiteral("qx_"), token);
//
// Errors are the runner's (RcloneRunner.h), labelled with the remote's name.
#pragma once

#include "platform/Cancellation.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace mt::RcloneRemoteStubs {

// Creates an empty remote of `rcloneType` unless one named `remoteName`
// (exactly) exists, whatever its type (a block without "type" included). The configuration is read with the
// checked reader: when it cannot be read, the read's error is thrown and
// nothing is created (rclone would replace an existing remote).
QCoro::Task<void> ensureRemoteStubExists(QString remoteName, QString rcloneType, CancellationToken token);

// `rclone config delete` of one remote. Deleting a remote that does not exist
// succeeds (rclone says nothing).
QCoro::Task<void> deleteRemote(QString name, CancellationToken token);

// Deletes, one after another in name order, every remote whose name starts
// with `prefix` (case-sensitive) and whose block holds nothing but "type": a
// remote with any other key is a real account and stays, whatever its name.
// The first failed deletion ends the call with its error (later ones are not
// attempted). A configuration that cannot be read is an error too, so a
// caller that records "done" does not do so without having looked.
QCoro::Task<void> deleteRemotesWithNamePrefix(QString prefix, CancellationToken token);

// True when the block has the key "type" and no other key.
bool isBareStub(const QJsonObject &block);

} // namespace mt::RcloneRemoteStubs
