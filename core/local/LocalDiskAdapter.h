// The provider of the local disk account (rclone type "local"). It belongs to
// the rclone provider family so the view model holds it like every other
// account, but it reads folders itself instead of running rclone.
//
//   auto disk = std::make_shared<mt::LocalDiskAdapter>(QStringLiteral("localdisk"),
//                                                      QStringLiteral("Local disk"));
//   disk->setOnPermissionError([] { ... raise the advisory (any thread) ... });
//   disk->webURL(node);   // file:///home/anna for the node path /home/anna
//
// isConfigured is the rclone readiness probe it inherits, so a missing rclone
// stops a local scan as well.
#pragma once

#include "rclone/RcloneAdapter.h"

#include <functional>
#include <mutex>

namespace mt {

class LocalDiskAdapter : public RcloneAdapter {
public:
    LocalDiskAdapter(QString remoteName, QString displayName);

    QString rcloneType() const override;
    QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString path, CancellationToken token) override;
    QCoro::Task<FileNodePtr> scan(ScanRequest request, CancellationToken token) override;
    // Always present: the file URL of the node's path (trimmed; "/" when blank).
    std::optional<QUrl> webURL(const FileNode &node) const override;
    std::optional<int64_t> totalOccupiedBytesForScanPath(const QString &path) const override;

    // Called from the walk's worker threads (possibly several at once) when a
    // folder cannot be read. A scan reads it once, when it starts.
    std::function<void()> onPermissionError() const;
    void setOnPermissionError(std::function<void()> callback);

private:
    mutable std::mutex m_callbackMutex;
    std::function<void()> m_onPermissionError;
};

} // namespace mt
