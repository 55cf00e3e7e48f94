// The fixed list of storage services offered for new accounts, and the
// lookups built on it: the native credential form a remote needs, the title
// of a service, the display name of an account, a free remote name for a new
// account, and the provider object of a remote.
//
//   for (const mt::CloudServiceDefinition &row : mt::CloudServiceCatalog::majorServices()) ...
//   mt::CloudServiceCatalog::catalogDisplayTitle(QStringLiteral("s3"));          // "Amazon S3"
//   mt::CloudServiceCatalog::suggestedUnusedRemoteName(QStringLiteral("gdrive"), {"gdrive"});   // "gdrive_2"
//   auto p = mt::CloudServiceCatalog::adapter(QStringLiteral("work"), QStringLiteral("dropbox"),
//                                             QStringLiteral("Dropbox"), std::nullopt, false);
//   // a DropboxAdapter titled "Dropbox (work)"
//
// rclone types are compared as exact, case-sensitive text. Everything here is
// pure and may be called from any thread.
#pragma once

#include "rclone/CloudServiceDefinition.h"
#include "rclone/NativeCredentialOnboardingKind.h"
#include "rclone/RcloneConfig.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace mt {

class RcloneAdapter;

namespace CloudServiceCatalog {

// The twelve rows, in the order of the add-account sheet and the account list.
// Two rows share the type "s3"; every lookup by type takes the first (Amazon S3).
const QList<CloudServiceDefinition> &majorServices();

// False for every type: no service uses a credential page of rclone's web
// configuration.
bool usesCredentialWebConfigurator(const QString &rcloneType);
bool usesNativeGCSCredentialForm(const QString &rcloneType);

// The form a picked catalogue row is set up with, if any.
std::optional<NativeCredentialOnboardingKind> nativeOnboardingKind(const CloudServiceDefinition &row);
// The form a type is set up with ("s3": the Amazon S3 form).
std::optional<NativeCredentialOnboardingKind> nativeOnboardingKind(const QString &rcloneType);
// The form of an existing remote: an "s3" remote whose trimmed "provider" is
// exactly "Cloudflare" gets the R2 form, every other "s3" remote the Amazon one.
std::optional<NativeCredentialOnboardingKind> nativeOnboardingKindForRemote(const QString &remoteID,
                                                                            const QString &rcloneType,
                                                                            const RcloneConfigDump &dump);

// The title of the first row of that type; the type itself when none has it.
QString catalogDisplayTitle(const QString &rcloneType);

// A name not in `taken`: the trimmed stem ("remote" when blank), else the stem
// with "_2", "_3", ... appended, the first free one.
QString suggestedUnusedRemoteName(const QString &stem, const QSet<QString> &takenRemoteNames);
QString suggestedUnusedRemoteName(const CloudServiceDefinition &row, const QSet<QString> &takenRemoteNames);
// The stem is the default remote name of the first row of that type, or the
// type with every blank replaced by "_".
QString suggestedUnusedRemoteNameForType(const QString &rcloneType, const QSet<QString> &takenRemoteNames);

// The display name of an account. A placeholder (a service without a remote)
// gets the service's title; a configured remote "Title (label)", the label
// being `accountLabel` or else the remote name.
QString sidebarLabel(const QString &remoteName, const QString &rcloneType,
                     const std::optional<QString> &catalogDisplayName,
                     const std::optional<QString> &accountLabel, bool isPlaceholder);

// The provider of a remote, its class chosen by type: "drive" GoogleDriveAdapter,
// "dropbox" DropboxAdapter, "local" LocalDiskAdapter, any other
// GenericRcloneAdapter of that type. Its remote ID is `remoteName`, its display
// name sidebarLabel(...).
std::shared_ptr<RcloneAdapter> adapter(const QString &remoteName, const QString &rcloneType,
                                       const std::optional<QString> &catalogDisplayName,
                                       const std::optional<QString> &accountLabel, bool isPlaceholder);

} // namespace CloudServiceCatalog
} // namespace mt
