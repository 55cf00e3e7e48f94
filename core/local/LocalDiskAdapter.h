// The provider of the local disk account (rclone type "local"). It belongs to
// the rclone provider family so the view model holds it like every other
// account, but it reads folders itself instead of running rclone.
//
//   auto disk = std::make_shared<mt::LocalDiskAdapter>(QStringLiteral("localdisk"),
//                                                      QStringLiteral("Local disk"));
//   disk->setOnPermissionError([] { ... raise the advisory (any thread) ... });
//   FileNodePtr root = co_await disk->scan(request, token);   // see LocalScanWalk
//   disk->webURL(node);   // file:///home/anna for the node path /home/anna
//
// isConfigured is the rclone readiness probe it inherits, so a missing rclone
// stops a local scan as well.
#pragma once

#include "local/DirectoryReader.h"
#include "local/LocalScanWalk.h"
#include "rclone/RcloneAdapter.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mt {

class LocalDiskAdapter : public RcloneAdapter {
public:
    LocalDiskAdapter(QString remoteName, QString displayName);

    QString rcloneType() const override;
    // The direct entries of one folder as new nodes ("/" + name below the root,
    // else path + "/" + name). Reads on the calling thread; a folder that cannot
    // be read throws its std::system_error unchanged.
    QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString path, CancellationToken token) override;
    // The concurrent walk of LocalScanWalk; a blank path scans "/". Cancelling
    // the token makes pending reads give up; the partial tree is returned.
    QCoro::Task<FileNodePtr> scan(ScanRequest request, CancellationToken token) override;
    // Always present: the file URL of the node's path (trimmed; "/" when blank).
    std::optional<QUrl> webURL(const FileNode &node) const override;
    // The used bytes of the volume behind the path: its total minus its free
    // blocks (what df shows as used); absent when either is unknown or free
    // exceeds total.
    std::optional<int64_t> totalOccupiedBytesForScanPath(const QString &path) const override;

    // Called from the walk's worker threads (possibly several at once) when a
    // folder cannot be read. A scan reads it once, when it starts.
    std::function<void()> onPermissionError() const;
    void setOnPermissionError(std::function<void()> callback);

    // What statvfs(3) tells of a volume, as totalOccupiedBytesForScanPath reads it.
    struct VolumeBlocks {
        uint64_t blocks = 0;         // f_blocks
        uint64_t freeBlocks = 0;     // f_bfree (root's reserve included)
        uint64_t availableBlocks = 0; // f_bavail
        uint64_t blockBytes = 0;     // f_frsize, else f_bsize
    };
    // Tests: where totalOccupiedBytesForScanPath reads a volume's blocks (the
    // default: statvfs); nullopt from the reader: the volume cannot be read.
    void setVolumeBlocksReaderForTesting(std::function<std::optional<VolumeBlocks>(const QByteArray &path)> reader);

    // Tests and benchmarks: what the next scans use instead of the defaults.
    struct ScanTuning {
        std::shared_ptr<DirectoryReader> reader;
        std::function<std::optional<QString>(uint64_t device)> fileSystemTypeOf;
        std::optional<std::chrono::milliseconds> readTimeLimit;
        int threadCount = 0;
        std::optional<std::chrono::milliseconds> applyInterval;
        std::shared_ptr<LocalScanWalk::Stats> stats;
        std::optional<int> readAheadInFlight;
    };
    void setScanTuningForTesting(ScanTuning tuning);

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_onPermissionError;
    ScanTuning m_tuning;
    std::function<std::optional<VolumeBlocks>(const QByteArray &path)> m_volumeBlocks;
};

} // namespace mt
