#include "local/LocalDiskAdapter.h"

#include "local/LocalScanWalk.h"
#include "local/NativeFileName.h"
#include "tree/FileNode.h"

#include <climits>

#include <sys/statvfs.h>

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

// The location of a logical tail: "/" for the empty tail, a tail that starts
// with "/" as it is, any other with "/" put in front.
QString filesystemPath(const QString &logicalTail)
{
    if (logicalTail.isEmpty())
        return QStringLiteral("/");
    if (logicalTail.startsWith(QLatin1Char('/')))
        return logicalTail;
    return QLatin1Char('/') + logicalTail;
}

QUrl filesystemURL(const QString &logicalTail)
{
    const QString path = filesystemPath(logicalTail);
    const QByteArray bytes = NativeFileName::toBytes(path);
    if (QString::fromUtf8(bytes) == path)
        return QUrl::fromLocalFile(path);
    // A name that is not UTF-8: the address carries its bytes, so that opening
    // it leads to the same file.
    return QUrl(QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/")),
                QUrl::StrictMode);
}

QString childLogicalPath(const QString &parent, const QString &entryName)
{
    if (parent == QLatin1String("/") || parent.isEmpty())
        return QLatin1Char('/') + entryName;
    return parent + QLatin1Char('/') + entryName;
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
    token.throwIfCancelled();
    const QString p = normalizeListPath(path);
    std::shared_ptr<DirectoryReader> reader;
    {
        std::lock_guard lock(m_mutex);
        reader = m_tuning.reader;
    }
    if (!reader)
        reader = std::make_shared<PosixDirectoryReader>();
    std::vector<DirEntry> entries = reader->readEntries(NativeFileName::toBytes(filesystemPath(logicalTailOf(p))));
    std::vector<FileNodePtr> nodes;
    nodes.reserve(entries.size());
    for (DirEntry &e : entries) {
        QString childPath = childLogicalPath(p, e.name);
        nodes.push_back(FileNode::create(std::move(e.name), std::move(childPath), e.isDirectory, e.size,
                                         std::move(e.modifiedDate), std::nullopt, std::move(e.mimeType), {}));
    }
    co_return nodes;
}

QCoro::Task<FileNodePtr> LocalDiskAdapter::scan(ScanRequest request, CancellationToken token)
{
    LocalScanWalk::Config config;
    config.scanPath = request.path.trimmed().isEmpty() ? QStringLiteral("/") : request.path;
    config.remoteLabel = remoteID();
    config.rootName = displayName();
    config.scanSession = request.scanSession;
    config.seedRoot = std::move(request.seedRoot);
    config.progress = std::move(request.progress);
    config.partialStructure = std::move(request.partialStructure);
    {
        // Read once: a change while the scan runs is for later scans.
        std::lock_guard lock(m_mutex);
        config.onPermissionError = m_onPermissionError;
        config.reader = m_tuning.reader;
        config.fileSystemTypeOf = m_tuning.fileSystemTypeOf;
        if (m_tuning.readTimeLimit)
            config.readTimeLimit = *m_tuning.readTimeLimit;
        config.threadCount = m_tuning.threadCount;
        if (m_tuning.applyInterval)
            config.applyInterval = *m_tuning.applyInterval;
        config.stats = m_tuning.stats;
        if (m_tuning.readAheadInFlight)
            config.readAheadInFlight = *m_tuning.readAheadInFlight;
    }
    // The walk holds everything it needs: the provider may go away meanwhile.
    return LocalScanWalk::run(std::move(config), std::move(token));
}

std::optional<QUrl> LocalDiskAdapter::webURL(const FileNode &node) const
{
    return filesystemURL(logicalTailOf(normalizeListPath(node.path())));
}

namespace {

std::optional<LocalDiskAdapter::VolumeBlocks> readVolumeBlocks(const QByteArray &path)
{
    struct statvfs st;
    if (::statvfs(path.constData(), &st) != 0)
        return std::nullopt;
    return LocalDiskAdapter::VolumeBlocks{uint64_t(st.f_blocks), uint64_t(st.f_bfree), uint64_t(st.f_bavail),
                                          uint64_t(st.f_frsize ? st.f_frsize : st.f_bsize)};
}

} // namespace

std::optional<int64_t> LocalDiskAdapter::totalOccupiedBytesForScanPath(const QString &path) const
{
    // The path is not trimmed here.
    const QByteArray location = NativeFileName::toBytes(filesystemPath(logicalTailOf(path)));
    std::function<std::optional<VolumeBlocks>(const QByteArray &)> reader;
    {
        std::lock_guard lock(m_mutex);
        reader = m_volumeBlocks;
    }
    const std::optional<VolumeBlocks> v = reader ? reader(location) : readVolumeBlocks(location);
    if (!v)
        return std::nullopt;
    const uint64_t unit = v->blockBytes;
    if (unit == 0 || v->blocks > uint64_t(INT64_MAX) / unit)
        return std::nullopt;
    // Used is total minus free, as df shows it: the blocks reserved for root
    // are free, not used, even though others cannot write to them.
    const uint64_t total = v->blocks * unit;
    const uint64_t free = v->freeBlocks * unit;
    if (v->freeBlocks > v->blocks)
        return std::nullopt;
    return int64_t(total - free);
}

void LocalDiskAdapter::setVolumeBlocksReaderForTesting(
    std::function<std::optional<VolumeBlocks>(const QByteArray &path)> reader)
{
    std::lock_guard lock(m_mutex);
    m_volumeBlocks = std::move(reader);
}

std::function<void()> LocalDiskAdapter::onPermissionError() const
{
    std::lock_guard lock(m_mutex);
    return m_onPermissionError;
}

void LocalDiskAdapter::setOnPermissionError(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_onPermissionError = std::move(callback);
}

void LocalDiskAdapter::setScanTuningForTesting(ScanTuning tuning)
{
    std::lock_guard lock(m_mutex);
    m_tuning = std::move(tuning);
}

} // namespace mt
