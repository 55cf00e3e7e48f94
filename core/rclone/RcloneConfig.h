// Reading the user's rclone configuration through `rclone config dump`.
// Nothing is cached: every call runs rclone anew.
//
// Two kinds of reader:
//  - never-fail (`configDumpDictionary`, `remotesFromConfig`): any failure
//    (rclone missing, non-zero exit, cancellation, output that is no JSON
//    object) gives the empty result. For showing things.
//  - checked (`...Checked`): the same result, but a failure throws (the run's
//    error, CancellationError, or scanFailed("connection", ...) for unreadable
//    output). For every step that goes on to create or delete remotes: rclone's
//    `config create` replaces an existing remote, so a failed read must never
//    be taken for "no remotes".
//
//   const auto remotes = co_await mt::RcloneConfig::remotesFromConfig(token);
//   for (const mt::RcloneRemote &r : remotes) ...   // sorted like a file browser
//
//   auto dump = co_await mt::RcloneConfig::configDumpDictionaryChecked(token);
//   const QJsonObject block = dump.value(QStringLiteral("gdrive"));
#pragma once

#include "platform/Cancellation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace mt {

// One remote's configuration as dumped: key to JSON value (rclone prints texts).
using RemoteDumpBlock = QJsonObject;
// The whole dump: remote name to its block. Entries whose value is not an
// object are left out.
using RcloneConfigDump = QMap<QString, RemoteDumpBlock>;

// A remote that has a text "type", taken exactly as stored (white space kept).
struct RcloneRemote {
    QString name;
    QString type;
    bool operator==(const RcloneRemote &) const = default;
};

namespace RcloneConfig {

QCoro::Task<RcloneConfigDump> configDumpDictionary(CancellationToken token);
QCoro::Task<QList<RcloneRemote>> remotesFromConfig(CancellationToken token);

QCoro::Task<RcloneConfigDump> configDumpDictionaryChecked(CancellationToken token);
// Both results of one `config dump` run, for a caller that needs the remotes
// and their blocks as they were at one moment (and one rclone run, not two).
struct Reading {
    QList<RcloneRemote> remotes;
    RcloneConfigDump dump;
};
QCoro::Task<Reading> readConfiguration(CancellationToken token);          // never fails
QCoro::Task<Reading> readConfigurationChecked(CancellationToken token);   // throws like the checked readers
QCoro::Task<QList<RcloneRemote>> remotesFromConfigChecked(CancellationToken token);

// Pure parts, for the readers above and for tests.
// The dump object of rclone's output, or nothing when it is not a JSON object.
std::optional<QJsonObject> parseDumpOutput(const QString &output);
RcloneConfigDump dumpDictionary(const QJsonObject &dump);
// Remotes with a text "type", sorted by name as a file browser sorts (case
// ignored first, digit runs by value, the current locale), stable.
QList<RcloneRemote> remotesFromDump(const QJsonObject &dump);

} // namespace RcloneConfig
} // namespace mt
