/*
 * Runs `rclone config dump`, parses its output and offers the result as a map of blocks, a sorted
 * list of remotes, or both. Every reader goes through one checked read that throws on failure; the
 * never-fail readers wrap it and turn the errors they catch into an empty object. The conversions
 * to map and list are pure and share no state, so both can be taken from the same dump.
 */
#include "rclone/RcloneConfig.h"

#include "errors/MarblethorneError.h"
#include "platform/Logging.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneRunner.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <algorithm>

namespace mt::RcloneConfig {

namespace {

MarblethorneError unreadableDump()
{
    return MarblethorneError::scanFailed(QStringLiteral("connection"),
                                         QStringLiteral("The rclone configuration could not be read."));
}

QCoro::Task<QJsonObject> readDumpChecked(CancellationToken token)
{
    const QStringList args = RcloneCommands::configDump();
    // A failed run throws here, before any parsing, so the error below stands only for a run that
    // succeeded with output that is no JSON object.
    const QString output = co_await RcloneRunner::run(args, std::nullopt, std::move(token));
    std::optional<QJsonObject> dump = parseDumpOutput(output);
    if (!dump)
        throw unreadableDump();
    co_return *dump;
}

// The never-fail readers: every failure is an empty configuration to them.
QCoro::Task<QJsonObject> readDumpOrEmpty(CancellationToken token)
{
    try {
        // The await has to happen inside the try block: the checked reader's exception is rethrown
        // at this point, and returning its task unawaited would let it escape.
        co_return co_await readDumpChecked(std::move(token));
    } catch (const CancellationError &) {
        qCDebug(lcRclone, "config dump cancelled; reading as empty");
    } catch (const MarblethorneError &e) {
        // Not e.what(): it holds rclone's standard error, which is never logged.
        qCDebug(lcRclone, "config dump failed (error kind %d); reading as empty", int(e.kind()));
    } catch (const std::exception &) {
        qCDebug(lcRclone, "config dump could not be run; reading as empty");
    }
    co_return QJsonObject();
}

} // namespace

std::optional<QJsonObject> parseDumpOutput(const QString &output)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8(), &error);
    // An array is valid JSON too, hence the second test. Empty output is a parse error and gives
    // nothing, whereas "{}" gives an empty object; the checked readers rely on that difference to
    // tell "unreadable" from "no remotes".
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

RcloneConfigDump dumpDictionary(const QJsonObject &dump)
{
    RcloneConfigDump result;
    for (auto it = dump.begin(); it != dump.end(); ++it) {
        if (it.value().isObject())
            result.insert(it.key(), it.value().toObject());
    }
    return result;
}

QList<RcloneRemote> remotesFromDump(const QJsonObject &dump)
{
    QList<RcloneRemote> remotes;
    for (auto it = dump.begin(); it != dump.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonValue type = it.value().toObject().value(QLatin1String("type"));
        if (type.isString())
            remotes.append({it.key(), type.toString()});
    }
    // Numeric mode puts "drive2" before "drive10". Names that compare equal keep the order of the
    // dump because the sort is stable.
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(remotes.begin(), remotes.end(), [&collator](const RcloneRemote &a, const RcloneRemote &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return remotes;
}

QCoro::Task<RcloneConfigDump> configDumpDictionary(CancellationToken token)
{
    const QJsonObject dump = co_await readDumpOrEmpty(std::move(token));
    co_return dumpDictionary(dump);
}

QCoro::Task<QList<RcloneRemote>> remotesFromConfig(CancellationToken token)
{
    const QJsonObject dump = co_await readDumpOrEmpty(std::move(token));
    co_return remotesFromDump(dump);
}

QCoro::Task<RcloneConfigDump> configDumpDictionaryChecked(CancellationToken token)
{
    // An empty map returned from here means the dump was read and held no blocks.
    const QJsonObject dump = co_await readDumpChecked(std::move(token));
    co_return dumpDictionary(dump);
}

QCoro::Task<QList<RcloneRemote>> remotesFromConfigChecked(CancellationToken token)
{
    const QJsonObject dump = co_await readDumpChecked(std::move(token));
    co_return remotesFromDump(dump);
}

QCoro::Task<Reading> readConfiguration(CancellationToken token)
{
    const QJsonObject dump = co_await readDumpOrEmpty(std::move(token));
    // The two views can differ in size: a block without a text "type" is in the map but not in the
    // list.
    co_return Reading{remotesFromDump(dump), dumpDictionary(dump)};
}

QCoro::Task<Reading> readConfigurationChecked(CancellationToken token)
{
    const QJsonObject dump = co_await readDumpChecked(std::move(token));
    co_return Reading{remotesFromDump(dump), dumpDictionary(dump)};
}

} // namespace mt::RcloneConfig
