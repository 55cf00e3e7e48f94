/*
 * Answers questions about storage services from one constant table and a few chains of type
 * comparisons. A type is looked up by a linear walk over the table, and the row found supplies the
 * title or the stem for a new remote name. A caller holding a whole row can tell the two "s3" rows
 * apart, a bare type cannot, and for an existing remote the configuration dump decides. The
 * adapter factory first asks for the display label, then picks the class by the same type text.
 * The table is the one piece of shared state and is constant once built.
 */
#include "rclone/CloudServiceCatalog.h"

#include "local/LocalDiskAdapter.h"
#include "rclone/DropboxAdapter.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/GoogleDriveAdapter.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RemoteReadiness.h"

namespace mt::CloudServiceCatalog {

namespace {

// Table order decides between rows that share a type: for "s3" the walk stops at Amazon S3 and
// never reaches Cloudflare R2. The pointer leads into the static table, so it stays valid after
// the return; null means no row has the type.
const CloudServiceDefinition *firstRowOfType(const QString &rcloneType)
{
    for (const CloudServiceDefinition &row : majorServices()) {
        if (row.rcloneType == rcloneType)
            return &row;
    }
    return nullptr;
}

} // namespace

const QList<CloudServiceDefinition> &majorServices()
{
    // Built on the first call, which C++ guarantees to happen once even with several threads;
    // later calls return the same list. Swapping the two "s3" rows would change the title and
    // default name that a bare "s3" type gets.
    static const QList<CloudServiceDefinition> rows = {
        {QStringLiteral("drive"), QStringLiteral("Google Drive"), QStringLiteral("gdrive"), std::nullopt},
        {QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox"), std::nullopt},
        {QStringLiteral("onedrive"), QStringLiteral("OneDrive"), QStringLiteral("onedrive"), std::nullopt},
        {QStringLiteral("local"), QStringLiteral("Local disk"), QStringLiteral("localdisk"), std::nullopt},
        {QStringLiteral("s3"), QStringLiteral("Amazon S3"), QStringLiteral("s3"), S3CatalogVariant::StandardAws},
        {QStringLiteral("s3"), QStringLiteral("Cloudflare R2"), QStringLiteral("r2"), S3CatalogVariant::CloudflareR2},
        {QStringLiteral("gcs"), QStringLiteral("Google Cloud Storage"), QStringLiteral("gcs"), std::nullopt},
        {QStringLiteral("azureblob"), QStringLiteral("Azure Blob Storage"), QStringLiteral("azureblob"), std::nullopt},
        {QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("box"), std::nullopt},
        {QStringLiteral("mega"), QStringLiteral("MEGA"), QStringLiteral("mega"), std::nullopt},
        {QStringLiteral("sftp"), QStringLiteral("SFTP"), QStringLiteral("sftp"), std::nullopt},
        {QStringLiteral("ftp"), QStringLiteral("FTP"), QStringLiteral("ftp"), std::nullopt},
    };
    return rows;
}

bool usesCredentialWebConfigurator(const QString &rcloneType)
{
    Q_UNUSED(rcloneType);
    return false;
}

bool usesNativeGCSCredentialForm(const QString &rcloneType)
{
    return rcloneType == QLatin1String("gcs");
}

std::optional<NativeCredentialOnboardingKind> nativeOnboardingKind(const CloudServiceDefinition &row)
{
    const QString &type = row.rcloneType;
    if (type == QLatin1String("gcs"))
        return NativeCredentialOnboardingKind::gcs();
    // An "s3" row without a variant falls through the remaining tests and gets no form, since
    // nothing says which of the two S3 forms to use.
    if (type == QLatin1String("s3") && row.s3Variant)
        return NativeCredentialOnboardingKind::s3(*row.s3Variant);
    if (type == QLatin1String("azureblob"))
        return NativeCredentialOnboardingKind::azureBlob();
    if (type == QLatin1String("ftp"))
        return NativeCredentialOnboardingKind::ftp();
    if (type == QLatin1String("sftp"))
        return NativeCredentialOnboardingKind::sftp();
    return std::nullopt;
}

std::optional<NativeCredentialOnboardingKind> nativeOnboardingKind(const QString &rcloneType)
{
    if (rcloneType == QLatin1String("gcs"))
        return NativeCredentialOnboardingKind::gcs();
    if (rcloneType == QLatin1String("azureblob"))
        return NativeCredentialOnboardingKind::azureBlob();
    if (rcloneType == QLatin1String("ftp"))
        return NativeCredentialOnboardingKind::ftp();
    if (rcloneType == QLatin1String("sftp"))
        return NativeCredentialOnboardingKind::sftp();
    // A bare type carries no variant, so the Amazon form is assumed. When the remote exists,
    // nativeOnboardingKindForRemote handles "s3" itself and does not come here for it.
    if (rcloneType == QLatin1String("s3"))
        return NativeCredentialOnboardingKind::s3(S3CatalogVariant::StandardAws);
    return std::nullopt;
}

std::optional<NativeCredentialOnboardingKind> nativeOnboardingKindForRemote(const QString &remoteID,
                                                                            const QString &rcloneType,
                                                                            const RcloneConfigDump &dump)
{
    // For other types the type alone settles the form, so the dump is not consulted.
    if (rcloneType != QLatin1String("s3"))
        return nativeOnboardingKind(rcloneType);
    // A remote missing from the dump yields an empty object, so it is treated like a block without
    // a provider.
    const QJsonObject block = dump.value(remoteID);
    const QString provider = RemoteReadiness::jsonString(block.value(QLatin1String("provider"))).trimmed();
    return NativeCredentialOnboardingKind::s3(provider == QLatin1String("Cloudflare")
                                                  ? S3CatalogVariant::CloudflareR2
                                                  : S3CatalogVariant::StandardAws);
}

QString catalogDisplayTitle(const QString &rcloneType)
{
    const CloudServiceDefinition *row = firstRowOfType(rcloneType);
    return row ? row->displayName : rcloneType;
}

QString suggestedUnusedRemoteName(const QString &stem, const QSet<QString> &takenRemoteNames)
{
    QString base = stem.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("remote");
    if (!takenRemoteNames.contains(base))
        return base;
    // At most takenRemoteNames.size() candidates can be taken, so this ends.
    for (qsizetype n = 2;; ++n) {
        // Numbering starts at 2 because the bare stem counts as the first: with "gdrive" and
        // "gdrive_2" taken, n = 2 fails and n = 3 gives "gdrive_3".
        const QString candidate = base + QLatin1Char('_') + QString::number(n);
        if (!takenRemoteNames.contains(candidate))
            return candidate;
    }
}

QString suggestedUnusedRemoteName(const CloudServiceDefinition &row, const QSet<QString> &takenRemoteNames)
{
    return suggestedUnusedRemoteName(row.defaultRemoteName, takenRemoteNames);
}

QString suggestedUnusedRemoteNameForType(const QString &rcloneType, const QSet<QString> &takenRemoteNames)
{
    const CloudServiceDefinition *row = firstRowOfType(rcloneType);
    QString stem = row ? row->defaultRemoteName : rcloneType;
    // Only an unlisted type is rewritten; a row's default name is used as it stands. This runs
    // before the called function trims, so a leading space becomes "_" and is kept.
    if (!row)
        stem.replace(QLatin1Char(' '), QLatin1Char('_'));
    return suggestedUnusedRemoteName(stem, takenRemoteNames);
}

QString sidebarLabel(const QString &remoteName, const QString &rcloneType,
                     const std::optional<QString> &catalogDisplayName,
                     const std::optional<QString> &accountLabel, bool isPlaceholder)
{
    if (isPlaceholder) {
        if (catalogDisplayName)
            return *catalogDisplayName;
        // The two "s3" rows differ only in their default remote name.
        for (const CloudServiceDefinition &row : majorServices()) {
            // Both parts must match: "s3" with the name "r2" gives "Cloudflare R2". With a name
            // that is no row's default, the loop finds nothing and the type lookup below gives
            // "Amazon S3".
            if (row.rcloneType == rcloneType && row.defaultRemoteName == remoteName)
                return row.displayName;
        }
        return catalogDisplayTitle(rcloneType);
    }
    // For type "sftp" and remote "nas" with neither optional set, the table supplies the title and
    // the remote name the label: "SFTP (nas)".
    const QString title = catalogDisplayName ? *catalogDisplayName : catalogDisplayTitle(rcloneType);
    return title + QStringLiteral(" (") + (accountLabel ? *accountLabel : remoteName) + QLatin1Char(')');
}

std::shared_ptr<RcloneAdapter> adapter(const QString &remoteName, const QString &rcloneType,
                                       const std::optional<QString> &catalogDisplayName,
                                       const std::optional<QString> &accountLabel, bool isPlaceholder)
{
    // Made before the class is chosen, so all classes are named by the same rule. Each branch
    // returns at once, so the string is moved from only once.
    QString displayName = sidebarLabel(remoteName, rcloneType, catalogDisplayName, accountLabel, isPlaceholder);
    if (rcloneType == QLatin1String("drive"))
        return std::make_shared<GoogleDriveAdapter>(remoteName, std::move(displayName));
    if (rcloneType == QLatin1String("dropbox"))
        return std::make_shared<DropboxAdapter>(remoteName, std::move(displayName));
    if (rcloneType == QLatin1String("local"))
        return std::make_shared<LocalDiskAdapter>(remoteName, std::move(displayName));
    // The type is handed over here because this class has no fixed type of its own to report.
    return std::make_shared<GenericRcloneAdapter>(remoteName, rcloneType, std::move(displayName));
}

} // namespace mt::CloudServiceCatalog
