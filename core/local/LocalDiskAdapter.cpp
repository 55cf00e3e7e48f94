#include "local/LocalDiskAdapter.h"

#include "errors/MarblethorneError.h"
#include "tree/FileNode.h"

namespace mt {

namespace {

// A listing path as the local scanner takes it: trimmed of white space and
// line breaks, "/" when nothing is left.
QString normalizeListPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("/") : trimmed;
}

// The path below the disk root without its leading "/": "" for the root.
QString logicalTailOf(const QString &path)
{
    if (path == QLatin1String("/"))
        return QString();
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

QUrl filesystemURL(const QString &logicalTail)
{
    if (logicalTail.isEmpty())
        return QUrl::fromLocalFile(QStringLiteral("/"));
    if (logicalTail.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(logicalTail);
    return QUrl::fromLocalFile(QLatin1Char('/') + logicalTail);
}

} // namespace

LocalDiskAdapter::LocalDiskAdapter(QString remoteName, QString displayName)
    : RcloneAdapter(std::move(remoteName), std::move(displayName))
{
}

QString LocalDiskAdapter::rcloneType() const
{
    return QStringLiteral("local");
}

QCoro::Task<std::vector<FileNodePtr>> LocalDiskAdapter::listDirectory(QString path, CancellationToken token)
{
    Q_UNUSED(path);
    Q_UNUSED(token);
    throw MarblethorneError::scanFailed(remoteID(), QStringLiteral("Local scanning is not available yet."));
    co_return {};
}

QCoro::Task<FileNodePtr> LocalDiskAdapter::scan(ScanRequest request, CancellationToken token)
{
    Q_UNUSED(request);
    Q_UNUSED(token);
    throw MarblethorneError::scanFailed(remoteID(), QStringLiteral("Local scanning is not available yet."));
    co_return FileNodePtr();
}

std::optional<QUrl> LocalDiskAdapter::webURL(const FileNode &node) const
{
    return filesystemURL(logicalTailOf(normalizeListPath(node.path())));
}

std::optional<int64_t> LocalDiskAdapter::totalOccupiedBytesForScanPath(const QString &path) const
{
    // The volume figures come with the local volume list.
    Q_UNUSED(path);
    return std::nullopt;
}

std::function<void()> LocalDiskAdapter::onPermissionError() const
{
    std::lock_guard lock(m_callbackMutex);
    return m_onPermissionError;
}

void LocalDiskAdapter::setOnPermissionError(std::function<void()> callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_onPermissionError = std::move(callback);
}

} // namespace mt
