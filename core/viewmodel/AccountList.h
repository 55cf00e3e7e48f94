// The sidebar's accounts, built from the remotes of the rclone configuration:
// for each service of the catalogue in its order, that service's remotes in
// the order given (the two "s3" rows split by the remote's `provider` key), or
// one placeholder when it has none; then every remote no row took, in the
// order given. Names and labels come from the catalogue and from the remote's
// block of the configuration dump (RemoteAccountLabel).
//
//   const auto remotes = mt::AccountList::usableRemotes(co_await mt::RcloneConfig::remotesFromConfig(token));
//   mt::ProviderList list = mt::AccountList::build(remotes, dump, mt::AccountList::defaultFactory());
//   // Google Drive (a), Google Drive (b), Dropbox (work), OneDrive, Local disk, ...
//
// A placeholder gets the service's default remote name as its remote ID, or,
// when a configured remote (of another service) already has that name, the
// first free name after it ("dropbox_2"): an ID stands for one account only,
// so a placeholder can never be taken for a configured remote (and removed).
// Pure apart from the factory and one log line per left-out remote.
#pragma once

#include "rclone/RcloneConfig.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mt::AccountList {

// Makes the provider object of one account: its remote ID, rclone type, the
// catalogue title to show (absent outside the catalogue), the account label
// and whether it stands for no remote yet.
using ProviderFactory = std::function<ProviderPtr(const QString &remoteName, const QString &rcloneType,
                                                  const std::optional<QString> &catalogDisplayName,
                                                  const std::optional<QString> &accountLabel,
                                                  bool isPlaceholder)>;

// CloudServiceCatalog::adapter: the provider classes of the rclone family.
ProviderFactory defaultFactory();

// The remotes that can be accounts, in the given order: a name holding ":"
// is left out with one log line (rclone would read "a:b:" as the remote "a"
// at the path "b:", another account's tree).
QList<RcloneRemote> usableRemotes(const QList<RcloneRemote> &remotes);

// The account list for `remotes` (types as stored; compared trimmed).
ProviderList build(const QList<RcloneRemote> &remotes, const RcloneConfigDump &dump,
                   const ProviderFactory &factory);

} // namespace mt::AccountList
