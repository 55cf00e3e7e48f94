// A provider whose readiness probe and scan stop at gates the test opens, for
// the view model's tests: what the view model publishes at each step, and
// what happens when steps of several loads interleave.
//
//   auto disk = std::make_shared<mt::test::GatedProvider>(QStringLiteral("gd"));
//   vm.selectProvider(disk);                                  // probe (open by default), then the scan waits
//   ASSERT_TRUE(mt::test::spinUntil([&] { return disk->scanCount() == 1; }));
//   disk->reportFromWorker(progress);                         // a scanner's worker thread reports
//   disk->addFile(QStringLiteral("a.bin"), 10);               // the tree grows (main thread)
//   disk->reportLiveRoot();
//   disk->scanGate.open();                                    // the scan returns its root
//
// The scan's root is the seed when that is a folder of the scan's root path
// (its marks are not touched), else a new folder with that path. A cancelled
// token ends the scan with CancellationError, or, like the local walk, with
// the tree as it is (`returnsTreeWhenCancelled`); `lingerAfterCancel` holds
// that end until the test opens it. Main thread, except reportFromWorker.
#pragma once

#include "TestGate.h"

#include "provider/CloudStorageProvider.h"
#include "tree/FileNode.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace mt::test {

class GatedProvider : public CloudStorageProvider {
public:
    explicit GatedProvider(QString remoteID, QString rcloneType = QStringLiteral("drive"),
                           QString displayName = QStringLiteral("Gated"));

    QString remoteID() const override { return m_remoteID; }
    QString displayName() const override { return m_displayName; }
    QString rcloneType() const override { return m_rcloneType; }
    QCoro::Task<bool> isConfigured(CancellationToken token) override;
    QCoro::Task<FileNodePtr> scan(ScanRequest request, CancellationToken token) override;
    QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString path, CancellationToken token) override;
    std::optional<QUrl> webURL(const FileNode &node) const override;
    std::optional<int64_t> totalOccupiedBytesForScanPath(const QString &path) const override;

    // ---- The readiness probe ----------------------------------------------------
    TestGate probeGate{true};
    bool ready = true;
    std::exception_ptr probeError;
    int probeCount = 0;

    // ---- The scan -----------------------------------------------------------------
    TestGate scanGate;
    std::exception_ptr scanError;
    bool returnsTreeWhenCancelled = false;
    TestGate lingerAfterCancel{true};
    std::optional<int64_t> occupiedBytes;

    int scanCount() const { return int(m_scans.size()); }
    // The request and root of scan `i` (default: the latest).
    const ScanRequest &request(int i = -1) const;
    FileNodePtr root(int i = -1) const;
    bool scanRunning() const { return m_running > 0; }
    int runningScans() const { return m_running; }

    // Act as the scanner of the latest scan does.
    void reportFromWorker(const ScanProgress &progress, int times = 1);
    void reportOnMain(const ScanProgress &progress);
    FileNodePtr addFile(const QString &name, int64_t size);
    void reportLiveRoot();

private:
    struct Scan {
        ScanRequest request;
        FileNodePtr root;
    };
    const Scan &scanAt(int i) const;

    QString m_remoteID;
    QString m_rcloneType;
    QString m_displayName;
    std::vector<std::shared_ptr<Scan>> m_scans;
    int m_running = 0;
};

// A progress with these counts and a listing stage.
ScanProgress progressOf(int64_t files, int64_t folders = 0, int64_t bytes = 0);

} // namespace mt::test
