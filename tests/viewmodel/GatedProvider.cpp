/*
 * Runs each probe and scan as a coroutine that suspends at a gate until the test opens it or the
 * token is cancelled. Every scan is recorded with its request and root before it waits, so the
 * test can use the callbacks and grow the tree while the scan is held. The reporting helpers act
 * on the latest record, so a scan must have started before they are called.
 */
#include "GatedProvider.h"

#include "platform/MainThread.h"

#include <QScopeGuard>

#include <thread>

namespace mt::test {

GatedProvider::GatedProvider(QString remoteID, QString rcloneType, QString displayName)
    : m_remoteID(std::move(remoteID)), m_rcloneType(std::move(rcloneType)), m_displayName(std::move(displayName))
{
}

QCoro::Task<bool> GatedProvider::isConfigured(CancellationToken token)
{
    // Counted before the wait, so a test can see that a probe has begun while the gate still holds
    // it.
    ++probeCount;
    co_await probeGate.wait(token);
    if (probeError)
        std::rethrow_exception(probeError);
    co_return ready;
}

QCoro::Task<FileNodePtr> GatedProvider::scan(ScanRequest request, CancellationToken token)
{
    MT_ASSERT_MAIN_THREAD();
    // Shared between this coroutine and m_scans, so the record stays in place when later scans
    // make the vector grow.
    auto scan = std::make_shared<Scan>();
    const QString rootPath = request.path.isEmpty() ? QStringLiteral("/") : request.path;
    if (request.seedRoot && request.seedRoot->isDirectory() && request.seedRoot->path() == rootPath)
        scan->root = request.seedRoot;
    else
        scan->root = FileNode::create(m_displayName, rootPath, true, 0, std::nullopt, std::nullopt, std::nullopt, {});
    // Moved only now, because the seed and the path are read from the request above.
    scan->request = std::move(request);
    m_scans.push_back(scan);
    ++m_running;
    // Lowers the count on every way out, including the exceptions thrown below.
    const auto running = qScopeGuard([this] { --m_running; });

    // C++ forbids co_await inside a catch handler, so the cancellation is noted here and the
    // lingering wait happens after it.
    bool cancelled = false;
    try {
        co_await scanGate.wait(token);
    } catch (const CancellationError &) {
        cancelled = true;
    }
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    FileNodePtr result = scan->root;
    if (cancelled) {
        // Waits without the token, which is already cancelled and must not end this wait too.
        co_await lingerAfterCancel.wait();
        if (!returnsTreeWhenCancelled)
            throw CancellationError();
        co_return result;
    }
    if (scanError)
        std::rethrow_exception(scanError);
    if (scan->request.progress)
        scan->request.progress(ScanProgress{ScanStage::complete(), 0, 0, result->size()});
    co_return result;
}

QCoro::Task<std::vector<FileNodePtr>> GatedProvider::listDirectory(QString, CancellationToken)
{
    co_return std::vector<FileNodePtr>{};
}

std::optional<QUrl> GatedProvider::webURL(const FileNode &node) const
{
    return QUrl(QStringLiteral("https://example.invalid/") + m_remoteID + node.path());
}

std::optional<int64_t> GatedProvider::totalOccupiedBytesForScanPath(const QString &) const
{
    return occupiedBytes;
}

const GatedProvider::Scan &GatedProvider::scanAt(int i) const
{
    // A negative index picks the latest scan. With no scans yet, size() - 1 wraps to a huge value
    // and at() throws.
    return *m_scans.at(i < 0 ? m_scans.size() - 1 : size_t(i));
}

const ScanRequest &GatedProvider::request(int i) const
{
    return scanAt(i).request;
}

FileNodePtr GatedProvider::root(int i) const
{
    return scanAt(i).root;
}

void GatedProvider::reportFromWorker(const ScanProgress &progress, int times)
{
    const auto callback = scanAt(-1).request.progress;
    std::thread worker([&] {
        for (int i = 0; i < times; ++i)
            callback(progress);
    });
    // Joining means all reports have been made on return, and keeps the locals captured by
    // reference alive for the worker.
    worker.join();
}

void GatedProvider::reportOnMain(const ScanProgress &progress)
{
    scanAt(-1).request.progress(progress);
}

FileNodePtr GatedProvider::addFile(const QString &name, int64_t size)
{
    const FileNodePtr &root = scanAt(-1).root;
    // Avoids a double slash at the top: "a.bin" becomes "/a.bin" under "/", and "/data/a.bin"
    // under "/data".
    const QString base = root->path() == QLatin1String("/") ? QString() : root->path();
    auto file = FileNode::create(name, base + QLatin1Char('/') + name, false, size, std::nullopt, std::nullopt,
                                 std::nullopt, {});
    root->addChild(file);
    file->setParent(root);
    return file;
}

void GatedProvider::reportLiveRoot()
{
    const Scan &scan = scanAt(-1);
    if (scan.request.partialStructure)
        scan.request.partialStructure(scan.root);
}

ScanProgress progressOf(int64_t files, int64_t folders, int64_t bytes)
{
    return ScanProgress{ScanStage::listing(QStringLiteral("gated:/")), files, folders, bytes};
}

} // namespace mt::test
