// The contract of every account backend, cloud or local. The view model knows
// providers only through it. Asynchronous operations are QCoro tasks; each takes
// the caller's cancellation token explicitly (cancelling makes them throw
// CancellationError).
//
//   QCoro::Task<> load(std::shared_ptr<CloudStorageProvider> p, CancellationToken t) {
//       if (!co_await p->isConfigured(t)) ...
//       ScanRequest req{.path = "/", .scanSession = generation};
//       req.progress = [](const ScanProgress &p) { ... hop to the main thread ... };
//       FileNodePtr root = co_await p->scan(std::move(req), t);
//   }
#pragma once

#include "provider/ScanProgress.h"
#include "platform/Cancellation.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mt {

class FileNode;
using FileNodePtr = std::shared_ptr<FileNode>;

// The arguments of one scan, in the contract's order.
struct ScanRequest {
    // The scan root below the account: "/" or empty for the whole account, else a
    // folder, bucket or volume path.
    QString path;
    // The number of this scan (the view model passes the load generation; never
    // 0). Every listed node is stamped with its mark, FileNode::scanMarkOf().
    int64_t scanSession = 0;
    // An earlier tree of the same root, updated in place and returned when it fits.
    FileNodePtr seedRoot;
    // Called repeatedly from whatever thread the scanner is on.
    std::function<void(const ScanProgress &)> progress;
    // When set, called on the main thread with the growing root.
    std::function<void(const FileNodePtr &)> partialStructure;
};

class CloudStorageProvider {
public:
    virtual ~CloudStorageProvider() = default;

    virtual QString remoteID() const = 0;
    virtual QString displayName() const = 0;
    // Whether the account is ready to be listed. May throw (rclone missing, ...).
    virtual QCoro::Task<bool> isConfigured(CancellationToken token) = 0;
    virtual QString rcloneType() const = 0;
    // Scans the request's path into a tree: the seed's unlisted nodes removed,
    // folder sizes summed, children sorted, parent links set. Reports one last
    // `complete` progress just before returning.
    virtual QCoro::Task<FileNodePtr> scan(ScanRequest request, CancellationToken token) = 0;
    // The direct entries of one folder as nodes.
    virtual QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString path, CancellationToken token) = 0;
    // The item's page in the provider's web interface (or a file URL locally).
    virtual std::optional<QUrl> webURL(const FileNode &node) const = 0;
    // Bytes in use on the volume behind a scan path; absent unless a provider knows.
    virtual std::optional<int64_t> totalOccupiedBytesForScanPath(const QString &) const { return std::nullopt; }

    // Whether this provider belongs to the rclone provider class family (only
    // those can offer to reconnect an account).
    virtual bool isRcloneFamily() const { return false; }
};

} // namespace mt
