/*
 * Turns the configured remotes into the account list in two passes over a working copy: catalogue
 * rows first, then the leftovers. One flag per remote carries the result of the first pass into
 * the second, so each remote yields exactly one provider. `build` does not filter names itself;
 * callers run the remotes through `usableRemotes` first.
 */
#include "viewmodel/AccountList.h"

#include "platform/Logging.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneProviderType.h"
#include "rclone/RemoteAccountLabel.h"

#include <QSet>

namespace mt::AccountList {

namespace {

struct Remote {
    QString name;
    QString type; // canonical
    // Empty when the dump has no entry under the remote's name.
    std::optional<QJsonObject> block;
};

bool rowTakes(const CloudServiceDefinition &row, const Remote &remote)
{
    if (remote.type != row.rcloneType)
        return false;
    if (!row.s3Variant)
        return true;
    // A missing block is matched as an empty object, so the variant check still decides.
    return RcloneAdapter::s3ConfigMatchesCatalogVariant(remote.block.value_or(QJsonObject()), *row.s3Variant);
}

} // namespace

ProviderFactory defaultFactory()
{
    return [](const QString &remoteName, const QString &rcloneType, const std::optional<QString> &catalogDisplayName,
              const std::optional<QString> &accountLabel, bool isPlaceholder) -> ProviderPtr {
        return CloudServiceCatalog::adapter(remoteName, rcloneType, catalogDisplayName, accountLabel, isPlaceholder);
    };
}

QList<RcloneRemote> usableRemotes(const QList<RcloneRemote> &remotes)
{
    QList<RcloneRemote> usable;
    usable.reserve(remotes.size());
    for (const RcloneRemote &remote : remotes) {
        if (remote.name.contains(QLatin1Char(':'))) {
            qCInfo(lcApp).noquote() << "Left out the remote" << remote.name
                                    << "of the account list: its name holds \":\"";
            continue;
        }
        usable.append(remote);
    }
    return usable;
}

ProviderList build(const QList<RcloneRemote> &remotes, const RcloneConfigDump &dump, const ProviderFactory &factory)
{
    std::vector<Remote> all;
    all.reserve(size_t(remotes.size()));
    QSet<QString> takenIDs;
    for (const RcloneRemote &r : remotes) {
        const auto block = dump.constFind(r.name);
        // Made canonical once here, because `rowTakes` compares types as exact text.
        all.push_back({r.name, RcloneProviderType::canonical(r.type),
                       block == dump.constEnd() ? std::nullopt : std::optional<QJsonObject>(*block)});
        takenIDs.insert(r.name);
    }
    const auto labelOf = [](const Remote &r) { return RemoteAccountLabel::pick(r.block, r.name, r.type); };

    ProviderList list;
    // Same indexes as `all`. If two rows would accept one remote, the earlier catalogue row keeps
    // it.
    std::vector<bool> consumed(all.size(), false);
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices()) {
        bool any = false;
        for (size_t i = 0; i < all.size(); ++i) {
            if (consumed[i] || !rowTakes(row, all[i]))
                continue;
            consumed[i] = true;
            any = true;
            list.append(factory(all[i].name, row.rcloneType, row.displayName, labelOf(all[i]), false));
        }
        if (!any) {
            // `takenIDs` already holds every configured name, including remotes that a later row
            // or no row takes. Adding each new ID keeps two placeholders with the same default
            // name apart.
            const QString id = CloudServiceCatalog::suggestedUnusedRemoteName(row.defaultRemoteName, takenIDs);
            takenIDs.insert(id);
            list.append(factory(id, row.rcloneType, row.displayName, std::nullopt, true));
        }
    }
    // Leftovers have a type without a row, or are "s3" remotes that no variant row accepted; they
    // get no catalogue title.
    for (size_t i = 0; i < all.size(); ++i) {
        if (!consumed[i])
            list.append(factory(all[i].name, all[i].type, std::nullopt, labelOf(all[i]), false));
    }
    return list;
}

} // namespace mt::AccountList
