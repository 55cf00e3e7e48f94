#include "viewmodel/ScannerViewModel.h"

#include "cache/CacheCodec.h"
#include "cache/ScanCache.h"
#include "diagnostics/ScanUISettings.h"
#include "local/LocalDiskAdapter.h"
#include "platform/AwaitableLatch.h"
#include "platform/CacheDirectory.h"
#include "platform/DetachedTask.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneExecutable.h"
#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneProviderType.h"
#include "rclone/RcloneRemoteStubs.h"
#include "rclone/RcloneRunner.h"
#include "tree/FileNode.h"
#include "viewmodel/DaemonRegistry.h"
#include "viewmodel/DecodeProgressThrottle.h"
#include "viewmodel/PaneProjection.h"
#include "viewmodel/ReadinessProbes.h"
#include "viewmodel/ScanReportMailbox.h"
#include "viewmodel/ScanRoots.h"

#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

namespace mt {

namespace {

const QString kLocalScanPathKeyPrefix = QStringLiteral("Marblethorne.localScanPath.v1.");
const QString kPurgeFlagKey = QStringLiteral("Marblethorne.didPurgeQxUnderscoreTestRemotes.v1");
const QString kTestRemotePrefix = QStringLiteral("qx_");
const QString kLocalType = QStringLiteral("local");

using Encoder = std::function<std::optional<QByteArray>(const CacheSnapshot &)>;

template <typename T>
bool changeValue(T &member, T value)
{
    if (member == value)
        return false;
    member = std::move(value);
    return true;
}

// Panes have no equality of their own; two panes are the same when they are
// the same case with the same values, nodes and providers by identity. Setting
// the same pane again publishes nothing.
bool samePane(const PaneState &a, const PaneState &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *x = std::get_if<PaneNeedsSetup>(&a))
        return x->provider == std::get<PaneNeedsSetup>(b).provider;
    if (const auto *x = std::get_if<PaneLoadingCache>(&a)) {
        const auto &y = std::get<PaneLoadingCache>(b);
        return x->remoteID == y.remoteID && x->progress == y.progress;
    }
    if (const auto *x = std::get_if<PaneScanning>(&a)) {
        const auto &y = std::get<PaneScanning>(b);
        return x->progress == y.progress && x->liveTree == y.liveTree;
    }
    if (const auto *x = std::get_if<PaneDone>(&a)) {
        const auto &y = std::get<PaneDone>(b);
        return x->root == y.root && x->cacheDate == y.cacheDate && x->occupiedBytes == y.occupiedBytes;
    }
    if (const auto *x = std::get_if<PaneError>(&a))
        return x->info == std::get<PaneError>(b).info;
    return true; // idle, checkingConfig
}

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ScannerViewModel::Seams withDefaults(ScannerViewModel::Seams seams)
{
    if (!seams.providerFactory)
        seams.providerFactory = AccountList::defaultFactory();
    if (!seams.clock)
        seams.clock = &steadySeconds;
    if (!seams.settings)
        seams.settings = &UserDefaults::standard();
    if (!seams.cacheDirectory)
        seams.cacheDirectory = cacheDirectoryPath();
    if (!seams.openURL) {
        seams.openURL = [](const QUrl &) {
            qCInfo(lcApp, "No browser is available to the view model; a configuration page was not opened");
        };
    }
    if (!seams.encodeSnapshot)
        seams.encodeSnapshot = [](const CacheSnapshot &snapshot) { return encodeCacheSnapshot(snapshot); };
    return seams;
}

// Continues on the main thread; at once when already there.
struct MainThreadIfNeeded {
    bool await_ready() const noexcept { return isMainThread(); }
    void await_suspend(std::coroutine_handle<> h) const { postToMainThread([h] { h.resume(); }); }
    void await_resume() const noexcept {}
};
MainThreadIfNeeded onMainThread()
{
    return {};
}

// The flattened copy of a tree for the cache as it is at the call, which
// belongs on the main thread, where the scanners change the tree: the tree is
// read on a worker while their changes wait, so even a million nodes hold up
// the main thread only a moment. Nothing when it cannot be taken (too many
// nodes, or the copy itself failed, which is logged).
QCoro::Task<std::optional<CacheSnapshot>> takeSnapshot(FileNodePtr root)
{
    MT_ASSERT_MAIN_THREAD();
    try {
        co_return co_await snapshotForCacheWithoutStall(std::move(root));
    } catch (...) {
        qCWarning(lcApp).noquote() << "Could not take a snapshot of a tree for the cache:"
                                   << exceptionText(std::current_exception());
    }
    co_return std::nullopt;
}

// The file bytes of a snapshot, on the calling (worker) thread; a failure of
// the encoder is logged and gives nothing, as an encoder that cannot encode.
std::optional<QByteArray> encodeLogged(const Encoder &encode, const CacheSnapshot &snapshot)
{
    try {
        return encode(snapshot);
    } catch (...) {
        qCWarning(lcApp).noquote() << "Could not encode a tree for the cache:" << exceptionText(std::current_exception());
    }
    return std::nullopt;
}

// Decodes cached bytes on the thread pool; `postProgress` (may be empty) gets
// the pane progress of each due step, on the decoding thread.
QCoro::Task<FileNodePtr> decodeOnThreadPool(QByteArray data, std::function<void(double)> postProgress)
{
    co_await resumeOnThreadPool();
    FileNodePtr root;
    {
        DecodeProgressThrottle throttle;
        std::function<void(double)> onFraction;
        if (postProgress) {
            onFraction = [&](double fraction) {
                if (const auto shown = throttle.next(fraction))
                    postProgress(*shown);
            };
        }
        root = decodeCacheNode(data, onFraction);
    }
    data = QByteArray(); // the file's bytes are freed here, not on the main thread
    co_await resumeOnMainThread();
    co_return root;
}

// Lets go of a tree on a worker: freeing a large one (a million nodes take a
// few hundred milliseconds) would hold up the main thread. Only for a tree
// nobody else holds: the last reference goes with the posted task.
void releaseOffMainThread(FileNodePtr &root)
{
    if (root)
        postToThreadPool([unused = std::move(root)] {});
}

// The used bytes of the volume behind `path`, asked off the main thread: the
// volume may be a dead network or FUSE mount whose statvfs hangs.
QCoro::Task<std::optional<int64_t>> occupiedBytesOffMainThread(ProviderPtr provider, QString path)
{
    co_await resumeOnThreadPool();
    std::optional<int64_t> bytes;
    try {
        bytes = provider->totalOccupiedBytesForScanPath(path);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Could not read the used bytes of the volume behind a scan:" << e.what();
    }
    co_await resumeOnMainThread();
    co_return bytes;
}

// A checkpoint or the write after a cancel: the snapshot at once (main
// thread), its write sequence with it, then encode and write on the thread
// pool. Nobody waits for it. `superseded`, when given and set by the time the
// encode would start, makes it give up (the scan's final write came since).
QCoro::Task<> writeTreeInBackground(std::shared_ptr<ScanCache> cache, FileNodePtr root, QString stem,
                                    Encoder encode, std::shared_ptr<std::atomic<bool>> superseded)
{
    const quint64 sequence = cache->takeWriteSequence();
    std::optional<CacheSnapshot> snapshot = co_await takeSnapshot(std::move(root));
    root.reset();
    if (!snapshot)
        co_return;
    co_await resumeOnThreadPool();
    const auto given = [&] { return superseded && superseded->load(); };
    if (given())
        co_return;
    std::optional<QByteArray> bytes = encodeLogged(encode, *snapshot);
    snapshot.reset();
    if (!bytes || given())
        co_return;
    co_await cache->write(std::move(*bytes), std::move(stem), sequence);
}

} // namespace

// ---- Construction -------------------------------------------------------------

ScannerViewModel::ScannerViewModel(QObject *parent) : ScannerViewModel(Seams{}, parent) {}

ScannerViewModel::ScannerViewModel(Seams seams, QObject *parent)
    : ScannerViewModelInterface(parent)
    , m_seams(withDefaults(std::move(seams)))
    , m_settings(*m_seams.settings)
    , m_cache(std::make_shared<ScanCache>(*m_seams.cacheDirectory))
    , m_guidedProcessBox(std::make_shared<RcloneGuidedProcessBox>())
    , m_daemons(std::make_unique<DaemonRegistry>())
{
}

ScannerViewModel::~ScannerViewModel()
{
    // Nothing of the view model can be published any more: stop the work that
    // would otherwise run to its end for nobody (a scan, its rclone children).
    m_lifetime.cancel();
    for (const LoadEntry &entry : std::as_const(m_loadTasks))
        entry.cancel->cancel();
    if (m_runningRefresh)
        m_runningRefresh->fire();
    if (m_pendingRefresh)
        m_pendingRefresh->fire();
}

// ---- Bound flags -------------------------------------------------------------------

void ScannerViewModel::setShowWebConfigSheet(bool value)
{
    if (changeValue(m_showWebConfigSheet, value))
        Q_EMIT showWebConfigSheetChanged();
}

void ScannerViewModel::setIsPresentingAddAccount(bool value)
{
    if (changeValue(m_isPresentingAddAccount, value))
        Q_EMIT isPresentingAddAccountChanged();
}

void ScannerViewModel::setShowFullDiskAccessAdvisory(bool value)
{
    if (changeValue(m_showFullDiskAccessAdvisory, value))
        Q_EMIT showFullDiskAccessAdvisoryChanged();
}

void ScannerViewModel::setShowLocalVolumePicker(bool value)
{
    if (changeValue(m_showLocalVolumePicker, value))
        Q_EMIT showLocalVolumePickerChanged();
}

// ---- Published values ----------------------------------------------------------------

void ScannerViewModel::setState(PaneState state)
{
    if (samePane(m_state, state))
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ScannerViewModel::setSelectedNode(FileNodePtr node)
{
    if (changeValue(m_selectedNode, std::move(node)))
        Q_EMIT selectedNodeChanged();
}

void ScannerViewModel::setActiveProvider(ProviderPtr provider)
{
    if (changeValue(m_activeProvider, std::move(provider)))
        Q_EMIT activeProviderChanged();
}

void ScannerViewModel::setPendingLocalDiskPickerRemoteID(std::optional<QString> id)
{
    if (changeValue(m_pendingLocalDiskPickerRemoteID, std::move(id)))
        Q_EMIT pendingLocalDiskPickerRemoteIDChanged();
}

void ScannerViewModel::setRemoteIDsLoading(QSet<QString> ids)
{
    if (changeValue(m_remoteIDsLoading, std::move(ids)))
        Q_EMIT remoteIDsLoadingChanged();
}

// ---- Panes and their projection ----------------------------------------------------

PaneState ScannerViewModel::paneOf(const QString &remoteID) const
{
    return m_panes.value(remoteID, PaneIdle{});
}

void ScannerViewModel::applyPaneState(PaneState pane, const QString &remoteID)
{
    m_panes.insert(remoteID, pane);
    if (m_activeProvider && m_activeProvider->remoteID() == remoteID)
        setState(std::move(pane));
}

void ScannerViewModel::syncPublishedStateToSelection()
{
    if (!m_activeProvider) {
        setState(PaneIdle{});
        setSelectedNode(nullptr);
        return;
    }
    const PaneState pane = paneOf(m_activeProvider->remoteID());
    setState(pane);
    setSelectedNode(PaneProjection::selectionFor(pane, m_selectedNode));
}

void ScannerViewModel::reconcileActiveRemoteWithLiveScanBuffers(const QString &remoteID)
{
    const auto it = m_scanBuffers.constFind(remoteID);
    // Without a stored progress the load is still reading the cache or probing:
    // its pane stays what the load last stored.
    if (it == m_scanBuffers.constEnd() || !it->latestProgress)
        return;
    applyPaneState(PaneScanning{*it->latestProgress, it->live ? it->liveRoot : nullptr}, remoteID);
}

// ---- Generations and loading marks -----------------------------------------------

int64_t ScannerViewModel::nextLoadGeneration(const QString &remoteID)
{
    auto it = m_loadGenerations.find(remoteID);
    if (it == m_loadGenerations.end())
        it = m_loadGenerations.insert(remoteID, m_seams.loadGenerationBase);
    return ++*it;
}

void ScannerViewModel::invalidateLoadGeneration(const QString &remoteID)
{
    nextLoadGeneration(remoteID);
}

bool ScannerViewModel::generationIsCurrent(const QString &remoteID, int64_t generation) const
{
    const auto it = m_loadGenerations.constFind(remoteID);
    return it != m_loadGenerations.constEnd() && *it == generation;
}

bool ScannerViewModel::stillActive(const QString &remoteID, int64_t generation, const CancellationToken &token) const
{
    MT_ASSERT_MAIN_THREAD();
    if (token.isCancelled())
        return false;
    return generationIsCurrent(remoteID, generation);
}

void ScannerViewModel::markRemoteLoading(const QString &remoteID)
{
    if (m_remoteIDsLoading.contains(remoteID))
        return;
    QSet<QString> ids = m_remoteIDsLoading;
    ids.insert(remoteID);
    setRemoteIDsLoading(std::move(ids));
}

void ScannerViewModel::unmarkRemoteLoading(const QString &remoteID)
{
    if (!m_remoteIDsLoading.contains(remoteID))
        return;
    QSet<QString> ids = m_remoteIDsLoading;
    ids.remove(remoteID);
    setRemoteIDsLoading(std::move(ids));
}

// ---- Selecting an account ------------------------------------------------------------

void ScannerViewModel::selectProvider(ProviderPtr provider)
{
    MT_ASSERT_MAIN_THREAD();
    if (!provider)
        return;
    const QString id = provider->remoteID();
    m_guidedProcessBox->terminate();
    setActiveProvider(provider);
    syncPublishedStateToSelection();

    if (m_loadTasks.contains(id)) {
        reconcileActiveRemoteWithLiveScanBuffers(id);
        syncPublishedStateToSelection();
        return;
    }
    if (provider->rcloneType() == kLocalType && m_configuredRemoteNames.contains(id)) {
        setPendingLocalDiskPickerRemoteID(id);
        setShowLocalVolumePicker(true);
        return;
    }
    if (isDonePane(paneOf(id)))
        return;

    const int64_t generation = nextLoadGeneration(id);
    markRemoteLoading(id);
    QString scanPath = ScanRoots::nonLocalCloudScanPath(provider->rcloneType(), id);
    launchDetachedRemoteLoad({provider, id, generation, nullptr, false, std::move(scanPath), false});
}

QString ScannerViewModel::savedLocalScanPath(const QString &remoteID)
{
    return resolvedLocalScanPath(remoteID);
}

QString ScannerViewModel::resolvedLocalScanPath(const QString &remoteID)
{
    const auto memo = m_localScanPaths.constFind(remoteID);
    if (memo != m_localScanPaths.constEnd())
        return *memo;
    if (const std::optional<QString> stored = m_settings.string(kLocalScanPathKeyPrefix + remoteID)) {
        m_localScanPaths.insert(remoteID, *stored);
        return *stored;
    }
    return QStringLiteral("/");
}

void ScannerViewModel::confirmLocalDiskScan(const QString &remoteID, const QString &scanPath)
{
    MT_ASSERT_MAIN_THREAD();
    ProviderPtr provider;
    for (const ProviderPtr &p : std::as_const(m_providers)) {
        if (p->remoteID() == remoteID) {
            provider = p;
            break;
        }
    }
    if (!provider || provider->rcloneType() != kLocalType) {
        cancelLocalDiskScanPicker();
        return;
    }
    m_localScanPaths.insert(remoteID, scanPath);
    m_settings.setString(kLocalScanPathKeyPrefix + remoteID, scanPath);
    setShowLocalVolumePicker(false);
    setPendingLocalDiskPickerRemoteID(std::nullopt);

    const int64_t generation = nextLoadGeneration(remoteID);
    markRemoteLoading(remoteID);
    launchDetachedRemoteLoad({provider, remoteID, generation, nullptr, false, scanPath, true});
}

void ScannerViewModel::cancelLocalDiskScanPicker()
{
    setShowLocalVolumePicker(false);
    setPendingLocalDiskPickerRemoteID(std::nullopt);
    setActiveProvider(nullptr);
    setState(PaneIdle{});
    setSelectedNode(nullptr);
}

// ---- One load ----------------------------------------------------------------------

void ScannerViewModel::launchDetachedRemoteLoad(LoadRequest request)
{
    LoadEntry entry{request.generation, std::make_shared<CancellationSource>(), std::make_shared<AwaitableLatch>()};
    // A load this one replaces (a second volume confirmed while the first
    // load runs) could never be cancelled once its entry is gone, and its scan
    // would run to its end for nothing.
    if (const auto replaced = m_loadTasks.constFind(request.remoteID); replaced != m_loadTasks.constEnd())
        replaced->cancel->cancel();
    m_loadTasks.insert(request.remoteID, entry);
    detach(performDetachedRemoteLoad(std::move(request), m_cache, entry.cancel->token(), entry.ended),
           "account load");
}

void ScannerViewModel::postLoadCleanUp(const QString &remoteID, int64_t generation)
{
    QPointer<ScannerViewModel> self(this);
    postToMainThread([self, remoteID, generation] {
        if (!self)
            return;
        const auto it = self->m_loadTasks.find(remoteID);
        if (it != self->m_loadTasks.end()) {
            if (it->generation != generation)
                return; // a newer load owns the entry and the mark
            self->m_loadTasks.erase(it);
        }
        self->unmarkRemoteLoading(remoteID);
    });
}

QCoro::Task<> ScannerViewModel::performDetachedRemoteLoad(LoadRequest request, std::shared_ptr<ScanCache> cache,
                                                         CancellationToken token,
                                                         std::shared_ptr<AwaitableLatch> ended)
{
    QPointer<ScannerViewModel> self(this);
    const QString id = request.remoteID;
    const int64_t generation = request.generation;
    // At every end: the clean-up first, then whoever waits for this load.
    const auto atEnd = qScopeGuard([self, id, generation, ended] {
        if (self)
            self->postLoadCleanUp(id, generation);
        ended->fire();
    });

    // Like a task of its own, the load begins after the call that launched it.
    co_await resumeOnMainThread();
    if (!self)
        co_return;

    const QString rcloneType = request.provider->rcloneType();
    const QString stem = ScanRoots::cacheStemForLoad(request.isLocal, id, request.scanPath, rcloneType);
    const QString expectedRootPath =
        ScanRoots::rootPathForRun(ScanRoots::scanPathForRun(request.isLocal, request.scanPath, rcloneType));

    if (!stillActive(id, generation, token))
        co_return;
    applyPaneState(PaneLoadingCache{id, 0}, id);

    if (!request.skipCachedTree) {
        std::optional<CachedData> hit = co_await cache->loadData(stem);
        co_await onMainThread();
        if (!self)
            co_return;
        if (hit) {
            if (!generationIsCurrent(id, generation))
                co_return;
            applyPaneState(PaneLoadingCache{id, DecodeProgressThrottle::kStart}, id);
            auto postProgress = [self, id, generation](double shown) {
                postToMainThread([self, id, generation, shown] {
                    if (self && self->generationIsCurrent(id, generation))
                        self->applyPaneState(PaneLoadingCache{id, shown}, id);
                });
            };
            FileNodePtr root = co_await decodeOnThreadPool(std::move(hit->data), std::move(postProgress));
            // Until it is shown nobody else holds the decoded tree: whenever
            // the load ends without showing it, it is freed off the main thread.
            auto dropUnshown = qScopeGuard([&root] { releaseOffMainThread(root); });
            if (!self)
                co_return;
            if (root && root->path() != expectedRootPath) {
                // Different roots can share a stem ("/a/b" and "/a__b"): that file is another folder's tree.
                qCInfo(lcApp).noquote() << "The cached tree of" << stem << "is of" << root->path()
                                        << "instead of" << expectedRootPath << "; scanning instead";
                releaseOffMainThread(root);
            }
            if (root) {
                const std::optional<int64_t> occupied =
                    co_await occupiedBytesOffMainThread(request.provider, root->path());
                // Cancelled, rescanned or removed meanwhile: the tree is never shown.
                if (!self || !stillActive(id, generation, token))
                    co_return;
                dropUnshown.dismiss();
                m_lastScanCacheStems.insert(id, {stem, generation});
                applyPaneState(PaneDone{root, hit->date, occupied}, id);
                if (m_activeProvider && m_activeProvider->remoteID() == id)
                    setSelectedNode(root);
                co_return;
            }
        }
    }

    if (!stillActive(id, generation, token))
        co_return;
    applyPaneState(PaneCheckingConfig{}, id);

    bool configured = false;
    std::exception_ptr failure;
    try {
        configured = co_await request.provider->isConfigured(token);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await onMainThread();
    if (!self || !stillActive(id, generation, token))
        co_return;
    if (failure) {
        if (!isCancellationError(failure))
            applyPaneState(PaneError{ScanErrorInfo::from(failure, *request.provider)}, id);
        co_return;
    }
    if (!configured) {
        if (changeValue(m_webConfigURL, std::optional<QUrl>()))
            Q_EMIT webConfigURLChanged();
        setShowWebConfigSheet(false);
        if (changeValue(m_oauthBrowserURL, std::optional<QUrl>()))
            Q_EMIT oauthBrowserURLChanged();
        if (changeValue(m_mainFlowSignInURL, std::optional<QUrl>()))
            Q_EMIT mainFlowSignInURLChanged();
        applyPaneState(PaneNeedsSetup{request.provider}, id);
        co_return;
    }
    co_await runScanInBackground(std::move(request), std::move(cache), stem, token);
}

// ---- The scan --------------------------------------------------------------------------

QString ScannerViewModel::checkpointStem(const QString &remoteID) const
{
    const auto it = m_lastScanCacheStems.constFind(remoteID);
    return it == m_lastScanCacheStems.constEnd() ? remoteID : it->stem;
}

void ScannerViewModel::postScanCleanUp(const QString &remoteID, int64_t generation)
{
    QPointer<ScannerViewModel> self(this);
    postToMainThread([self, remoteID, generation] {
        if (!self)
            return;
        const auto buffers = self->m_scanBuffers.find(remoteID);
        if (buffers != self->m_scanBuffers.end() && buffers->generation == generation)
            self->m_scanBuffers.erase(buffers);
        const auto stem = self->m_lastScanCacheStems.find(remoteID);
        if (stem != self->m_lastScanCacheStems.end() && stem->generation == generation)
            self->m_lastScanCacheStems.erase(stem);
    });
}

QCoro::Task<> ScannerViewModel::runScanInBackground(LoadRequest request, std::shared_ptr<ScanCache> cache,
                                                   QString cacheStem, CancellationToken token)
{
    QPointer<ScannerViewModel> self(this);
    const QString id = request.remoteID;
    const int64_t generation = request.generation;
    const ProviderPtr provider = request.provider;
    if (!stillActive(id, generation, token))
        co_return;

    const bool live = ScanUISettings::liveTreeDuringScan;
    const QString scanPath = ScanRoots::scanPathForRun(request.isLocal, request.scanPath, provider->rcloneType());
    const QString rootPath = ScanRoots::rootPathForRun(scanPath);

    ScanBuffers fresh;
    fresh.generation = generation;
    fresh.live = live;
    fresh.checkpointsSuperseded = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> checkpointsSuperseded = fresh.checkpointsSuperseded;
    m_scanBuffers.insert(id, std::move(fresh));
    m_lastScanCacheStems.insert(id, {cacheStem, generation});
    const auto atEnd = qScopeGuard([self, id, generation] {
        if (self)
            self->postScanCleanUp(id, generation);
    });

    // The tree on screen when it is of this root. (The cached tree of the stem
    // is no candidate: the load has just found it unusable, and a rescan does
    // not read it.)
    FileNodePtr seed;
    if (request.seedOverride && request.seedOverride->isDirectory() && request.seedOverride->path() == rootPath)
        seed = request.seedOverride;

    const ScanProgress initial{ScanStage::listing(ScanRoots::initialStageText(id, scanPath)), 0, 0, 0};
    {
        ScanBuffers &buffers = m_scanBuffers[id];
        if (seed && live)
            buffers.liveRoot = seed;
        buffers.latestProgress = initial;
    }
    applyPaneState(PaneScanning{initial, live ? seed : nullptr}, id);

    if (auto *localDisk = dynamic_cast<LocalDiskAdapter *>(provider.get())) {
        // Several folder tasks may meet unreadable folders at once; the advisory is raised once per scan.
        auto raised = std::make_shared<std::atomic<bool>>(false);
        localDisk->setOnPermissionError([self, raised] {
            if (raised->exchange(true))
                return;
            postToMainThread([self] {
                if (self)
                    self->setShowFullDiskAccessAdvisory(true);
            });
        });
    }

    const auto mailbox = std::make_shared<ScanReportMailbox>(
        [self, id, generation, token](std::shared_ptr<ScanReportMailbox> box) {
            postToMainThread([self, id, generation, token, box] {
                if (self)
                    self->applyScanReports(id, generation, token, box, false);
            });
        });
    ScanRequest scanRequest;
    scanRequest.path = scanPath;
    scanRequest.scanSession = generation;
    scanRequest.seedRoot = seed;
    scanRequest.progress = [mailbox](const ScanProgress &progress) { mailbox->postProgress(progress); };
    if (live)
        scanRequest.partialStructure = [mailbox](const FileNodePtr &root) { mailbox->postLiveRoot(root); };

    FileNodePtr root;
    std::exception_ptr failure;
    try {
        root = co_await provider->scan(std::move(scanRequest), token);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await onMainThread();
    seed.reset();
    request.seedOverride.reset();
    if (!self)
        co_return;
    // What the scan reported last comes before whatever it ended with; after
    // that nothing it reports counts, and there is no scan to re-attach to.
    applyScanReports(id, generation, token, mailbox, true);
    mailbox->close();
    if (const auto it = m_scanBuffers.find(id); it != m_scanBuffers.end() && it->generation == generation)
        it->latestProgress.reset();

    if (failure) {
        if (isCancellationError(failure) || !stillActive(id, generation, token))
            co_return;
        applyPaneState(PaneError{ScanErrorInfo::from(failure, *provider)}, id);
        co_return;
    }
    // A cancelled local scan returns the tree it has instead of throwing: the
    // token, not only the generation, tells that it must not become `done`.
    if (!stillActive(id, generation, token))
        co_return;
    if (!root) {
        applyPaneState(PaneError{ScanErrorInfo::from(std::exception_ptr(), *provider)}, id);
        co_return;
    }

    // The final write: it supersedes every checkpoint of this scan not yet
    // written, and it is on disk before `done` is shown.
    checkpointsSuperseded->store(true);
    const quint64 sequence = cache->takeWriteSequence();
    std::optional<CacheSnapshot> snapshot = co_await takeSnapshot(root);
    if (!self)
        co_return;
    const Encoder encode = m_seams.encodeSnapshot;
    co_await resumeOnThreadPool();
    std::optional<QByteArray> bytes;
    if (snapshot)
        bytes = encodeLogged(encode, *snapshot);
    snapshot.reset();
    std::optional<QDateTime> cacheDate;
    if (bytes) {
        // Only a file this write made may be dated: a failed or dropped write
        // leaves an older file (a checkpoint's partial tree) behind.
        const CacheWriteResult written = co_await cache->write(std::move(*bytes), cacheStem, sequence);
        if (written == CacheWriteResult::Written)
            cacheDate = co_await cache->cacheDate(cacheStem);
    }
    std::optional<int64_t> occupied;
    try {
        occupied = provider->totalOccupiedBytesForScanPath(root->path());
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Could not read the used bytes of the volume behind a scan:" << e.what();
    }
    co_await resumeOnMainThread();
    // Cancelled or rescanned while writing: the newer load owns the pane.
    if (!self || !stillActive(id, generation, token))
        co_return;
    applyPaneState(PaneDone{root, cacheDate, occupied}, id);
    if (m_activeProvider && m_activeProvider->remoteID() == id)
        setSelectedNode(root);
}

void ScannerViewModel::applyScanReports(const QString &remoteID, int64_t generation,
                                        const CancellationToken &token,
                                        const std::shared_ptr<ScanReportMailbox> &mailbox, bool mayWait)
{
    MT_ASSERT_MAIN_THREAD();
    std::optional<ScanReportMailbox::Reports> taken = mayWait ? mailbox->take() : mailbox->tryTake();
    if (!taken) {
        // A reporting thread holds the mailbox; on a busy machine it may be
        // paused there for tens of milliseconds, which the window must not
        // wait out. The wake-up stays pending, so this is the only retry.
        QPointer<ScannerViewModel> self(this);
        postToMainThread([self, remoteID, generation, token, mailbox] {
            if (self)
                self->applyScanReports(remoteID, generation, token, mailbox, false);
        });
        return;
    }
    const ScanReportMailbox::Reports reports = std::move(*taken);
    // A superseded scan's reports are dropped; so are a cancelled one's (a
    // refresh cancels the load of a remote that has gone without a new
    // generation), which would otherwise bring back the pane it removed.
    if (reports.empty() || !stillActive(remoteID, generation, token))
        return;
    auto it = m_scanBuffers.find(remoteID);
    if (it == m_scanBuffers.end() || it->generation != generation)
        return;
    if (reports.liveRoot)
        it->liveRoot = reports.liveRoot;
    if (reports.progress)
        it->latestProgress = *reports.progress;

    const FileNodePtr checkpointRoot = reports.liveRoot ? reports.liveRoot : (it->live ? it->liveRoot : nullptr);
    if (checkpointRoot) {
        recordScanCheckpointIfDue(remoteID, checkpointRoot);
        it = m_scanBuffers.find(remoteID);
    }

    // One throttle per account for progress and tree alike; a report whose
    // wait equals the interval exactly refreshes.
    const double t = now();
    const int64_t items = it->latestProgress ? it->latestProgress->itemsScanned() : 0;
    if (it->hasPaneEmit && t - it->lastPaneEmit < ScanUISettings::adaptiveLiveRefreshInterval(items))
        return;
    it->lastPaneEmit = t;
    it->hasPaneEmit = true;
    if (it->latestProgress)
        applyPaneState(PaneScanning{*it->latestProgress, it->live ? it->liveRoot : nullptr}, remoteID);
}

void ScannerViewModel::recordScanCheckpointIfDue(const QString &remoteID, const FileNodePtr &root)
{
    const auto it = m_scanBuffers.find(remoteID);
    if (it == m_scanBuffers.end())
        return;
    const double t = now();
    const int64_t items = it->latestProgress ? it->latestProgress->itemsScanned() : 0;
    if (it->hasCheckpoint && t - it->lastCheckpoint < ScanUISettings::adaptiveCheckpointMinInterval(items))
        return;
    it->lastCheckpoint = t;
    it->hasCheckpoint = true;
    ++m_checkpointsStarted;
    detach(writeTreeInBackground(m_cache, root, checkpointStem(remoteID), m_seams.encodeSnapshot,
                                 it->checkpointsSuperseded),
           "cache checkpoint");
}

void ScannerViewModel::startPartialTreeWrite(const FileNodePtr &root, const QString &stem,
                                             std::shared_ptr<std::atomic<bool>> superseded)
{
    detach(writeTreeInBackground(m_cache, root, stem, m_seams.encodeSnapshot, std::move(superseded)),
           "cache write after a cancel");
}

// ---- Cancel, rescan, node selection --------------------------------------------------

QCoro::Task<> ScannerViewModel::cancelScan()
{
    MT_ASSERT_MAIN_THREAD();
    QPointer<ScannerViewModel> self(this);
    QString id;
    if (m_activeProvider)
        id = m_activeProvider->remoteID();
    else if (!m_loadTasks.isEmpty())
        id = m_loadTasks.firstKey();
    else
        co_return;

    FileNodePtr partial;
    std::shared_ptr<std::atomic<bool>> checkpointsOfScan;
    if (const auto buffers = m_scanBuffers.constFind(id); buffers != m_scanBuffers.constEnd()) {
        partial = buffers->liveRoot;
        checkpointsOfScan = buffers->checkpointsSuperseded;
    }
    if (!partial) {
        const PaneState pane = paneOf(id);
        if (const auto *scanning = std::get_if<PaneScanning>(&pane))
            partial = scanning->liveTree;
    }
    const QString stem = checkpointStem(id);

    std::optional<LoadEntry> entry;
    if (const auto it = m_loadTasks.find(id); it != m_loadTasks.end()) {
        entry = *it;
        m_loadTasks.erase(it);
    }
    invalidateLoadGeneration(id);
    const int64_t cancelledAt = m_loadGenerations.value(id);

    if (entry) {
        entry->cancel->cancel();
        co_await *entry->ended;
        if (!self)
            co_return;
    }
    if (partial) {
        // This write is newer than every checkpoint of the scan: those still
        // waiting to be written need not be.
        if (checkpointsOfScan)
            checkpointsOfScan->store(true);
        startPartialTreeWrite(partial, stem, nullptr);
    }
    // A load of the account started while this waited: its mark and pane are its own.
    if (m_loadGenerations.value(id) != cancelledAt)
        co_return;
    unmarkRemoteLoading(id);
    applyPaneState(PaneIdle{}, id);
}

void ScannerViewModel::rescan()
{
    MT_ASSERT_MAIN_THREAD();
    if (!m_activeProvider)
        return;
    const ProviderPtr provider = m_activeProvider;
    const QString id = provider->remoteID();
    FileNodePtr seed;
    const PaneState pane = paneOf(id);
    if (const auto *scanning = std::get_if<PaneScanning>(&pane))
        seed = scanning->liveTree;
    else if (const auto *done = std::get_if<PaneDone>(&pane))
        seed = done->root;

    if (const auto it = m_loadTasks.find(id); it != m_loadTasks.end()) {
        it->cancel->cancel();
        m_loadTasks.erase(it);
    }
    invalidateLoadGeneration(id);
    unmarkRemoteLoading(id);

    const int64_t generation = nextLoadGeneration(id);
    markRemoteLoading(id);
    const bool isLocal = provider->rcloneType() == kLocalType;
    QString scanPath = isLocal ? resolvedLocalScanPath(id) : ScanRoots::nonLocalCloudScanPath(provider->rcloneType(), id);
    launchDetachedRemoteLoad({provider, id, generation, std::move(seed), true, std::move(scanPath), isLocal});
}

void ScannerViewModel::select(FileNodePtr node)
{
    if (m_selectedNode && node && m_selectedNode->id() == node->id())
        return;
    setSelectedNode(std::move(node));
}

std::optional<QUrl> ScannerViewModel::webURL(const FileNode &node) const
{
    if (!m_activeProvider)
        return std::nullopt;
    return m_activeProvider->webURL(node);
}

// ---- The account list --------------------------------------------------------------------

QCoro::Task<> ScannerViewModel::refreshProviders()
{
    const std::shared_ptr<AwaitableLatch> finished = requestRefreshRun();
    co_await *finished;
}

std::shared_ptr<AwaitableLatch> ScannerViewModel::requestRefreshRun()
{
    MT_ASSERT_MAIN_THREAD();
    if (!m_runningRefresh) {
        m_runningRefresh = std::make_shared<AwaitableLatch>();
        const std::shared_ptr<AwaitableLatch> latch = m_runningRefresh;
        detach(runRefreshes(), "account list refresh");
        return latch;
    }
    // A run is under way and may have read the configuration already: this
    // caller gets the one run that starts after it, shared with every other
    // caller that comes meanwhile.
    if (!m_pendingRefresh)
        m_pendingRefresh = std::make_shared<AwaitableLatch>();
    return m_pendingRefresh;
}

QCoro::Task<> ScannerViewModel::runRefreshes()
{
    QPointer<ScannerViewModel> self(this);
    std::shared_ptr<AwaitableLatch> current = m_runningRefresh;
    for (;;) {
        co_await refreshOnce();
        current->fire();
        if (!self)
            co_return;
        if (!m_pendingRefresh) {
            m_runningRefresh.reset();
            co_return;
        }
        m_runningRefresh = std::exchange(m_pendingRefresh, nullptr);
        current = m_runningRefresh;
    }
}

QCoro::Task<> ScannerViewModel::refreshOnce()
{
    QPointer<ScannerViewModel> self(this);
    const CancellationToken token = m_lifetime.token();
    try {
        co_await purgeQxPrefixedTestRemotesOnceIfNeeded();
        if (!self)
            co_return;

        // The remotes and their blocks come from one dump run.
        RcloneConfig::Reading config = co_await RcloneConfig::readConfiguration(token);
        if (!self)
            co_return;
        const bool repaired = co_await repairAliasedRcloneProviderTypesIfNeeded(config.remotes);
        if (!self)
            co_return;
        if (repaired) {
            config = co_await RcloneConfig::readConfiguration(token);
            if (!self)
                co_return;
        }
        const QList<RcloneRemote> remotes = AccountList::usableRemotes(config.remotes);
        const RcloneConfigDump dump = std::move(config.dump);

        QSet<QString> names;
        QSet<QString> types;
        for (const RcloneRemote &remote : std::as_const(remotes)) {
            names.insert(remote.name);
            types.insert(RcloneProviderType::canonical(remote.type));
        }
        if (changeValue(m_configuredRemoteNames, names))
            Q_EMIT configuredRemoteNamesChanged();
        if (changeValue(m_backendTypes, types))
            Q_EMIT backendTypesPresentInRcloneChanged();

        const ProviderList list = AccountList::build(remotes, dump, m_seams.providerFactory);
        if (changeValue(m_providers, list))
            Q_EMIT providersChanged();

        const RemoteReadinessTable readiness = co_await ReadinessProbes::probeAll(list, names, dump, token);
        if (!self)
            co_return;
        if (changeValue(m_readiness, readiness))
            Q_EMIT sidebarRemoteReadyForUseChanged();

        pruneVanishedAccounts(list);
        reresolveActiveAccount();
    } catch (...) {
        // Nothing above is meant to throw; a refresh still never fails its callers.
        qCWarning(lcApp).noquote() << "Refreshing the account list failed:" << exceptionText(std::current_exception());
    }
}

QCoro::Task<> ScannerViewModel::purgeQxPrefixedTestRemotesOnceIfNeeded()
{
    QPointer<ScannerViewModel> self(this);
    if (m_settings.boolValue(kPurgeFlagKey) || !RcloneExecutable::resolveRclonePath())
        co_return;
    try {
        co_await RcloneRemoteStubs::deleteRemotesWithNamePrefix(kTestRemotePrefix, m_lifetime.token());
    } catch (...) {
        // Tried again at the next refresh.
        qCDebug(lcApp).noquote() << "Deleting leftover test remotes failed:" << exceptionText(std::current_exception());
        co_return;
    }
    if (self)
        m_settings.setBool(kPurgeFlagKey, true);
}

QCoro::Task<bool> ScannerViewModel::repairAliasedRcloneProviderTypesIfNeeded(QList<RcloneRemote> remotes)
{
    const CancellationToken token = m_lifetime.token();
    if (remotes.isEmpty() || !RcloneExecutable::resolveRclonePath())
        co_return false;
    QSet<QString> catalogTypes;
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices())
        catalogTypes.insert(row.rcloneType);
    bool repaired = false;
    for (const RcloneRemote &remote : std::as_const(remotes)) {
        const QString canonical = RcloneProviderType::canonical(remote.type);
        if (canonical == remote.type || !catalogTypes.contains(canonical))
            continue;
        if (token.isCancelled())
            break;
        try {
            const QStringList arguments = RcloneCommands::configUpdate(remote.name, QStringLiteral("type"), canonical);
            co_await RcloneRunner::run(arguments, remote.name, token);
            repaired = true;
        } catch (...) {
            qCDebug(lcApp).noquote() << "Rewriting the type of" << remote.name
                                     << "failed:" << exceptionText(std::current_exception());
        }
    }
    co_return repaired;
}

void ScannerViewModel::pruneVanishedAccounts(const ProviderList &list)
{
    QSet<QString> ids;
    for (const ProviderPtr &provider : list)
        ids.insert(provider->remoteID());
    for (auto it = m_loadTasks.begin(); it != m_loadTasks.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        it->cancel->cancel();
        it = m_loadTasks.erase(it);
    }
    for (auto it = m_panes.begin(); it != m_panes.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = m_panes.erase(it);
    }
    setRemoteIDsLoading(m_remoteIDsLoading & ids);
}

void ScannerViewModel::reresolveActiveAccount()
{
    // The account active now, not the one of the refresh's start: the user
    // may have picked another meanwhile.
    if (m_activeProvider) {
        const QString id = m_activeProvider->remoteID();
        for (const ProviderPtr &provider : std::as_const(m_providers)) {
            if (provider->remoteID() == id) {
                setActiveProvider(provider);
                syncPublishedStateToSelection();
                return;
            }
        }
    }
    setActiveProvider(nullptr);
    setSelectedNode(nullptr);
    setState(PaneIdle{});
}

// ---- The set-up flows ------------------------------------------------------------------
// Removal and another account: ScannerViewModelAccounts.cpp. The add-account
// sheet: AddAccountFlow.cpp; connect and reconnect: SetupConnectFlow.cpp; the
// native credential forms' hand-back: ScannerViewModelNativeCredentials.cpp.

} // namespace mt
