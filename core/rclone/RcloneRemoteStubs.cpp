#include "rclone/RcloneRemoteStubs.h"

#include "platform/Logging.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneRunner.h"

#include <algorithm>

namespace mt::RcloneRemoteStubs {

bool isBareStub(const QJsonObject &block)
{
    return block.size() == 1 && block.contains(QLatin1String("type"));
}

QCoro::Task<void> ensureRemoteStubExists(QString remoteName, QString rcloneType, CancellationToken token)
{
    // rclone's `config create` replaces an existing remote with all its keys, so
    // an unreadable configuration must stop here rather than look empty, and a
    // hand-edited block without a "type" counts as a remote too.
    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionaryChecked(token);
    if (dump.contains(remoteName))
        co_return;
    const QStringList args = RcloneCommands::configCreate(remoteName, rcloneType);
    co_await RcloneRunner::run(args, remoteName, std::move(token));
}

QCoro::Task<void> deleteRemote(QString name, CancellationToken token)
{
    const QStringList args = RcloneCommands::configDelete(name);
    co_await RcloneRunner::run(args, name, std::move(token));
}

QCoro::Task<void> deleteRemotesWithNamePrefix(QString prefix, CancellationToken token)
{
    if (prefix.isEmpty()) {
        // An empty prefix would match every remote; no caller means that.
        qCWarning(lcRclone, "deleteRemotesWithNamePrefix called with an empty prefix; nothing deleted");
        co_return;
    }
    // One dump gives both the names (in name order) and the blocks that tell a
    // leftover stub from a configured account.
    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionaryChecked(token);
    QJsonObject asObject;
    for (auto it = dump.begin(); it != dump.end(); ++it)
        asObject.insert(it.key(), it.value());
    const QList<RcloneRemote> remotes = RcloneConfig::remotesFromDump(asObject);
    for (const RcloneRemote &remote : remotes) {
        if (!remote.name.startsWith(prefix))
            continue;
        if (!isBareStub(dump.value(remote.name))) {
            qCInfo(lcRclone, "keeping remote %s: it holds more than its type", qUtf8Printable(loggableText(remote.name)));
            continue;
        }
        const QStringList args = RcloneCommands::configDelete(remote.name);
        co_await RcloneRunner::run(args, remote.name, token);
    }
}

} // namespace mt::RcloneRemoteStubs
