#include "rclone/RcloneAdapter.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneRunner.h"
#include "rclone/RemoteReadiness.h"

#include <QProcess>

namespace mt {

RcloneAdapter::RcloneAdapter(QString remoteID, QString displayName)
    : m_remoteID(std::move(remoteID)), m_displayName(std::move(displayName))
{
}

RcloneAdapter::~RcloneAdapter() = default;

QString RcloneAdapter::rcloneType() const
{
    return m_remoteID;
}

QStringList RcloneAdapter::extraLsjsonFlags() const
{
    return {};
}

bool RcloneAdapter::useFastListForRecursiveScan() const
{
    return false;
}

QCoro::Task<bool> RcloneAdapter::isConfigured(CancellationToken token)
{
    const QString listed = co_await rclone(RcloneCommands::listRemotes(), token);
    if (!RemoteReadiness::listRemotesOutputNames(listed, m_remoteID))
        co_return false;

    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionary(token);
    // The dump reader gives an empty dump when it is cancelled: that must not
    // turn into "ready".
    token.throwIfCancelled();
    const auto block = dump.constFind(m_remoteID);
    if (block == dump.constEnd())
        co_return true;   // listed, but the dump could not be read or lacks it
    co_return remoteHasMinimalListingSetup(rcloneType(), m_remoteID, *block);
}

QCoro::Task<std::vector<FileNodePtr>> RcloneAdapter::listDirectory(QString path, CancellationToken token)
{
    Q_UNUSED(path);
    Q_UNUSED(token);
    throw MarblethorneError::scanFailed(m_remoteID, QStringLiteral("Folder listing is not available yet."));
    co_return {};
}

QCoro::Task<FileNodePtr> RcloneAdapter::scan(ScanRequest request, CancellationToken token)
{
    Q_UNUSED(request);
    Q_UNUSED(token);
    throw MarblethorneError::scanFailed(m_remoteID, QStringLiteral("Cloud scanning is not available yet."));
    co_return FileNodePtr();
}

std::optional<QUrl> RcloneAdapter::webURL(const FileNode &node) const
{
    Q_UNUSED(node);
    return std::nullopt;
}

std::optional<int64_t> RcloneAdapter::totalOccupiedBytesForScanPath(const QString &path) const
{
    Q_UNUSED(path);
    return std::nullopt;
}

QUrl RcloneAdapter::startWebConfig()
{
    throw MarblethorneError::scanFailed(m_remoteID,
                                        QStringLiteral("The web configuration page is not available yet."));
}

void RcloneAdapter::stopWebConfig()
{
    // No daemon can be running yet: startWebConfig never starts one.
}

QCoro::Task<QString> RcloneAdapter::rclone(QStringList args, CancellationToken token)
{
    co_return co_await RcloneRunner::run(std::move(args), m_remoteID, std::move(token));
}

bool RcloneAdapter::remoteHasMinimalListingSetup(const QString &rcloneType, const QString &remoteName,
                                                 const QJsonObject &block)
{
    return RemoteReadiness::remoteHasMinimalListingSetup(rcloneType, remoteName, block);
}

QString RcloneAdapter::jsonString(const QJsonValue &value)
{
    return RemoteReadiness::jsonString(value);
}

bool RcloneAdapter::jsonTruthy(const QJsonValue &value)
{
    return RemoteReadiness::jsonTruthy(value);
}

bool RcloneAdapter::s3ConfigMatchesCatalogVariant(const QJsonObject &block, S3CatalogVariant variant)
{
    const QString provider = jsonString(block.value(QLatin1String("provider"))).trimmed();
    switch (variant) {
    case S3CatalogVariant::StandardAws:
        return provider.isEmpty() || provider == QLatin1String("AWS");
    case S3CatalogVariant::CloudflareR2:
        return provider == QLatin1String("Cloudflare");
    }
    return false;
}

} // namespace mt
