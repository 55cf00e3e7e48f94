/*
 * Works out what a further account of an existing service is called, how it is titled and where it
 * goes in the list. The stem comes first: it is made unique against the taken names to give the
 * remote name, and is passed unchanged to `title`. Catalogue lookups share one first-match search,
 * so row order decides between rows of the same type.
 */
#include "viewmodel/AnotherAccount.h"

#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"

#include <functional>

namespace mt::AnotherAccount {

namespace {

// Null when no row matches; each caller has its own fallback for that.
const CloudServiceDefinition *firstRow(const std::function<bool(const CloudServiceDefinition &)> &matches)
{
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices()) {
        if (matches(row))
            return &row;
    }
    return nullptr;
}

} // namespace

QString remoteNameStem(const QString &rcloneType, const QString &basedOnRemoteID, const RcloneConfigDump &dump)
{
    if (rcloneType == QLatin1String("s3")) {
        const auto block = dump.constFind(basedOnRemoteID);
        if (block != dump.constEnd()) {
            const QString provider = RcloneAdapter::jsonString(block->value(QStringLiteral("provider"))).trimmed();
            // Case counts, and a missing or empty provider falls to the AWS row. Without any block
            // this step is skipped and the first "s3" row below gives the name.
            const S3CatalogVariant wanted = provider == QLatin1String("Cloudflare") ? S3CatalogVariant::CloudflareR2
                                                                                    : S3CatalogVariant::StandardAws;
            if (const CloudServiceDefinition *row =
                    firstRow([&](const CloudServiceDefinition &r) { return r.s3Variant == wanted; }))
                return row->defaultRemoteName;
        }
    }
    if (const CloudServiceDefinition *row =
            firstRow([&](const CloudServiceDefinition &r) { return r.rcloneType == rcloneType; }))
        return row->defaultRemoteName;
    return rcloneType;
}

QString title(const QString &rcloneType, const QString &stem)
{
    // The type alone cannot tell the two "s3" rows apart. The stem has to be the one before
    // numbering: "r2_2" would match no row and get the general title of the type.
    if (const CloudServiceDefinition *row = firstRow([&](const CloudServiceDefinition &r) {
            return r.rcloneType == rcloneType && r.defaultRemoteName == stem;
        }))
        return row->displayName;
    return CloudServiceCatalog::catalogDisplayTitle(rcloneType);
}

QSet<QString> takenRemoteNames(const QList<RcloneRemote> &remotes, const RcloneConfigDump &dump)
{
    QSet<QString> taken;
    for (const RcloneRemote &remote : remotes)
        taken.insert(remote.name);
    for (auto it = dump.constBegin(); it != dump.constEnd(); ++it)
        taken.insert(it.key());
    return taken;
}

qsizetype insertionIndex(const ProviderList &list, const QString &rcloneType)
{
    // Scans from the back: for types drive, drive, dropbox and a new "drive" it stops at index 1
    // and returns 2. An empty list gives 0.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i)->rcloneType() == rcloneType)
            return i + 1;
    }
    return list.size();
}

} // namespace mt::AnotherAccount
