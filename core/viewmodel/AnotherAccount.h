// The name, title and place of a second (third, ...) account of a service the
// user already has: the service's usual remote name made unique against every
// block of the rclone configuration, the service's title with that name, and
// the place right after the accounts of the same rclone type.
//
//   const QString stem = mt::AnotherAccount::remoteNameStem("s3", "r2", dump);   // "r2" for a Cloudflare remote
//   const QString name = mt::CloudServiceCatalog::suggestedUnusedRemoteName(stem, taken);  // "r2_2"
//   mt::AnotherAccount::title("s3", stem);                                      // "Cloudflare R2"
//   list.insert(mt::AnotherAccount::insertionIndex(list, "s3"), provider);
//
// Pure; rclone types are compared as exact text.
#pragma once

#include "rclone/RcloneConfig.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QList>
#include <QSet>
#include <QString>

namespace mt::AnotherAccount {

// The stem of the new remote's name. An "s3" remote whose block names the
// provider "Cloudflare" (trimmed) gives the Cloudflare R2 row's name, any
// other "s3" remote the Amazon S3 row's; other types the first row of the
// type, or the type itself outside the catalogue.
QString remoteNameStem(const QString &rcloneType, const QString &basedOnRemoteID, const RcloneConfigDump &dump);

// The service title the new account is shown with: the row of that type and
// stem, else the catalogue's title of the type (the type itself outside it).
QString title(const QString &rcloneType, const QString &stem);

// Every name a new remote must not take: the listed remotes and every block
// of the dump, also one without a "type" (rclone would replace it).
QSet<QString> takenRemoteNames(const QList<RcloneRemote> &remotes, const RcloneConfigDump &dump);

// Just after the last provider of `rcloneType`, else the end of the list.
qsizetype insertionIndex(const ProviderList &list, const QString &rcloneType);

} // namespace mt::AnotherAccount
