// The one object the window binds to: the account list, one pane per account,
// at most one load per account (the cached tree, else the readiness probe and a
// scan with live progress, a growing tree and cache checkpoints), the cache
// store and the start-up maintenance of the rclone configuration. It owns the
// trees the providers build and publishes them; views read its properties
// (ScannerViewModelInterface) and call its operations.
//
//   mt::ScannerViewModel vm;                         // idle, empty lists, no rclone run yet
//   co_await vm.refreshProviders();                  // the accounts of the rclone configuration
//   vm.selectProvider(vm.providers().first());       // cached tree, else probe and scan
//   QObject::connect(&vm, &mt::ScannerViewModel::stateChanged, ...);
//   vm.rescan();  co_await vm.cancelScan();
//
// Main thread only; usable from a plain QCoreApplication. The published `state`
// is the projection of the active account's pane; every result a load delivers
// is compared with the account's load generation first, so a superseded load
// (cancelled, rescanned, removed) never writes a pane.
//
// How a load runs: a coroutine on the main thread that reads the cache store,
// decodes and encodes on the thread pool and awaits the provider. The
// provider's reports (any thread, any rate) go through one ScanReportMailbox
// per scan: at most one main-thread wake-up is pending at a time, and it
// applies the throttles to the latest progress and tree. Every cache write
// takes its sequence number from the store when its snapshot is taken, so the
// file on disk is always the newest tree written.
//
// Destroying the view model cancels its running loads and refreshes (none of
// them can publish anything any more, and a scan should not outlive it).
#pragma once

#include "cache/CacheSnapshot.h"
#include "viewmodel/AccountList.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QHash>
#include <QMap>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mt {

class AwaitableLatch;
class DaemonRegistry;
class RcloneAdapter;
class RcloneGuidedProcessBox;
class ScanCache;
class ScanReportMailbox;
class UserDefaults;

class ScannerViewModel final : public ScannerViewModelInterface {
    Q_OBJECT

public:
    // What the view model uses of the world, each with the application's
    // default. The rclone program every run uses is found by RcloneExecutable
    // (its candidate list is the seam for that).
    struct Seams {
        // Makes each account's provider (default: the rclone provider classes).
        AccountList::ProviderFactory providerFactory;
        // Seconds on a clock that never goes back, for the throttles of live
        // updates and checkpoints (default: the steady clock).
        std::function<double()> clock;
        // The user defaults of the chosen local roots and of the purge flag
        // (default: UserDefaults::standard() as it is at construction).
        UserDefaults *settings = nullptr;
        // The cache folder (default: "Marblethorne" in the user's cache directory).
        std::optional<QString> cacheDirectory;
        // Turns a snapshot into file bytes on a worker thread; nothing means it
        // could not (default: encodeCacheSnapshot).
        std::function<std::optional<QByteArray>(const CacheSnapshot &)> encodeSnapshot;
        // Where every account's load generations count up from (default 0);
        // tests start them past 32 bits.
        int64_t loadGenerationBase = 0;
        // Opens an address in the desktop's default browser: rclone's
        // configuration page of the set-up flows. The application passes its
        // platform services; the default only logs that nothing was opened
        // (the core has no desktop to ask).
        std::function<void(const QUrl &)> openURL;
    };

    // Which add-account flow is current: every reset of the sheet's flow
    // (open, done, cancel, a completion) moves it on, so a flow left running
    // after it writes nothing.
    using AddAccountFlowToken = uint64_t;

    explicit ScannerViewModel(QObject *parent = nullptr);
    explicit ScannerViewModel(Seams seams, QObject *parent = nullptr);
    ~ScannerViewModel() override;

    // ---- Published properties -------------------------------------------------

    const PaneState &state() const override { return m_state; }
    FileNodePtr selectedNode() const override { return m_selectedNode; }
    const ProviderList &providers() const override { return m_providers; }
    ProviderPtr activeProvider() const override { return m_activeProvider; }
    const QSet<QString> &backendTypesPresentInRclone() const override { return m_backendTypes; }
    const QSet<QString> &configuredRemoteNames() const override { return m_configuredRemoteNames; }
    const RemoteReadinessTable &sidebarRemoteReadyForUse() const override { return m_readiness; }
    std::optional<QString> accountRemovalError() const override { return m_accountRemovalError; }
    std::optional<QUrl> webConfigURL() const override { return m_webConfigURL; }
    bool showWebConfigSheet() const override { return m_showWebConfigSheet; }
    bool isGuidedConnectRunning() const override { return m_isGuidedConnectRunning; }
    std::optional<QUrl> oauthBrowserURL() const override { return m_oauthBrowserURL; }
    std::optional<QUrl> mainFlowSignInURL() const override { return m_mainFlowSignInURL; }
    std::optional<QUrl> addAccountWebURL() const override { return m_addAccountWebURL; }
    bool isPresentingAddAccount() const override { return m_isPresentingAddAccount; }
    bool addAccountGuidedRunning() const override { return m_addAccountGuidedRunning; }
    std::optional<QString> addAccountError() const override { return m_addAccountError; }
    std::optional<QUrl> addAccountSignInURL() const override { return m_addAccountSignInURL; }
    std::optional<QString> addAccountPendingRemoteName() const override { return m_addAccountPendingRemoteName; }
    std::optional<QString> addAccountPendingRcloneType() const override { return m_addAccountPendingRcloneType; }
    std::optional<NativeCredentialOnboardingKind> addAccountPendingNativeKind() const override
    {
        return m_addAccountPendingNativeKind;
    }
    const QSet<QString> &remoteIDsLoading() const override { return m_remoteIDsLoading; }
    bool showFullDiskAccessAdvisory() const override { return m_showFullDiskAccessAdvisory; }
    bool showLocalVolumePicker() const override { return m_showLocalVolumePicker; }
    std::optional<QString> pendingLocalDiskPickerRemoteID() const override { return m_pendingLocalDiskPickerRemoteID; }

    void setShowWebConfigSheet(bool value) override;
    void setIsPresentingAddAccount(bool value) override;
    void setShowFullDiskAccessAdvisory(bool value) override;
    void setShowLocalVolumePicker(bool value) override;

    // ---- Operations -------------------------------------------------------------

    QCoro::Task<> refreshProviders() override;
    void selectProvider(ProviderPtr provider) override;

    QString savedLocalScanPath(const QString &remoteID) override;
    void confirmLocalDiskScan(const QString &remoteID, const QString &scanPath) override;
    void cancelLocalDiskScanPicker() override;

    QCoro::Task<> cancelScan() override;
    void rescan() override;
    void select(FileNodePtr node) override;
    std::optional<QUrl> webURL(const FileNode &node) const override;

    QCoro::Task<> removeAccount(ProviderPtr provider) override;
    void dismissAccountRemovalError() override;
    QCoro::Task<> beginAddAnotherAccount(ProviderPtr basedOn) override;
    void beginAddAccount() override;
    QCoro::Task<> addAccountPickService(CloudServiceDefinition service) override;
    QCoro::Task<> retryAddAccountOAuthFlow() override;
    void openAddAccountAdvancedWebUI() override;
    void completeAddAccount() override;
    void cancelAddAccount() override;
    void completeNativeAddAccount(const QString &remoteName) override;
    void acknowledgeOAuthBrowserOpened() override;
    QCoro::Task<> openFullWebConfigOnly(ProviderPtr provider) override;
    void presentEmbeddedWebConfigPanel(ProviderPtr provider) override;
    QCoro::Task<> beginGuidedConnect(ProviderPtr provider) override;
    QCoro::Task<> beginReconnect(ProviderPtr provider) override;
    void finishSetup(ProviderPtr provider) override;
    void cancelSetup(ProviderPtr provider) override;

    // ---- Native credential accounts ---------------------------------------------
    // The work a credential form does before it hands back: the credentials
    // written into the remote (RcloneCredentialConfiguration), the Google
    // Cloud Storage bucket stored, then the account list refreshed. Nothing
    // else changes: no sheet closes, no pane or selection moves. A failure
    // stores nothing further and refreshes nothing; it comes back as the
    // add-account message of the error (absent on success), never as a throw.
    QCoro::Task<std::optional<QString>> applyGCSNativeCredentials(QString remoteName, QString bucket,
                                                                  std::optional<QString> projectNumber,
                                                                  std::optional<QString> keyFilePath,
                                                                  std::optional<QString> pastedServiceAccountJSON);
    QCoro::Task<std::optional<QString>> applyS3AwsNativeCredentials(QString remoteName, QString region,
                                                                    QString accessKeyId, QString secretAccessKey,
                                                                    QString bucket);
    QCoro::Task<std::optional<QString>> applyS3CloudflareR2NativeCredentials(QString remoteName, QString accountId,
                                                                             QString accessKeyId,
                                                                             QString secretAccessKey, QString bucket);
    QCoro::Task<std::optional<QString>> applyAzureBlobNativeCredentials(QString remoteName, QString account,
                                                                        QString storageKey, QString container);
    QCoro::Task<std::optional<QString>> applyFTPNativeCredentials(QString remoteName, QString host,
                                                                  std::optional<qint64> port, QString user,
                                                                  std::optional<QString> password);
    QCoro::Task<std::optional<QString>> applySFTPNativeCredentials(QString remoteName, QString host,
                                                                   std::optional<qint64> port, QString user,
                                                                   std::optional<QString> password,
                                                                   std::optional<QString> keyFilePath);

    // ---- Add-account completions ------------------------------------------------

    // The current add-account flow; a completion that started under it passes
    // it to finishAddAccountWith.
    AddAccountFlowToken addAccountFlowToken() const { return m_addAccountFlowToken; }
    // Ends an add-account flow that has set up `remoteName`: the sheet's reset
    // (sheet closed), then, in a task of its own, a refresh and the selection
    // of that account. Once called, no cancel or reset undoes the selection
    // (the sheet calls cancelAddAccount when it goes away). Nothing happens
    // when `token` is no longer current: the flow was cancelled meanwhile.
    void finishAddAccountWith(const QString &remoteName, AddAccountFlowToken token);

    // ---- Quit -------------------------------------------------------------------

    // Cancels every load (their rclone children end with them), ends the held
    // sign-in child, stops every configuration daemon and lets no running flow
    // publish anything more; returns when all of them are gone. The view
    // model refreshes nothing afterwards. The application awaits it after its
    // event loop ended.
    QCoro::Task<> stopForQuit();

    // ---- For tests and benchmarks ---------------------------------------------

    // The configuration daemons running for the flows, by remote ID.
    const DaemonRegistry &daemons() const { return *m_daemons; }

    // The store every cache read, write and clear goes through.
    ScanCache &cache() const { return *m_cache; }
    // Checkpoint writes started so far (all accounts).
    int64_t checkpointsStarted() const { return m_checkpointsStarted; }

private:
    // One launched load of an account: what cancels it and what tells that it ended.
    struct LoadEntry {
        int64_t generation = 0;
        std::shared_ptr<CancellationSource> cancel;
        std::shared_ptr<AwaitableLatch> ended;
    };

    // The fixed values of one load.
    struct LoadRequest {
        ProviderPtr provider;
        QString remoteID;
        int64_t generation = 0;
        FileNodePtr seedOverride;
        // A rescan: it neither reads the cached tree nor deletes it; the file
        // stays until the rescan's own first write replaces it.
        bool skipCachedTree = false;
        QString scanPath;
        bool isLocal = false;
    };

    // The buffers of an account's running scan; `generation` tells whose they are.
    struct ScanBuffers {
        int64_t generation = 0;
        bool live = false;
        std::optional<ScanProgress> latestProgress;
        FileNodePtr liveRoot;
        double lastPaneEmit = 0;
        bool hasPaneEmit = false;
        double lastCheckpoint = 0;
        bool hasCheckpoint = false;
        // Set when the final write's snapshot is taken: a checkpoint not yet
        // written is then pointless and skips its encode and write.
        std::shared_ptr<std::atomic<bool>> checkpointsSuperseded;
    };

    // The stem of an account's current load, and which load recorded it.
    struct StemEntry {
        QString stem;
        int64_t generation = 0;
    };

    // Pane and projection
    void applyPaneState(PaneState pane, const QString &remoteID);
    void syncPublishedStateToSelection();
    void reconcileActiveRemoteWithLiveScanBuffers(const QString &remoteID);
    PaneState paneOf(const QString &remoteID) const;

    // Generations and marks
    int64_t nextLoadGeneration(const QString &remoteID);
    void invalidateLoadGeneration(const QString &remoteID);
    bool generationIsCurrent(const QString &remoteID, int64_t generation) const;
    bool stillActive(const QString &remoteID, int64_t generation, const CancellationToken &token) const;
    void markRemoteLoading(const QString &remoteID);
    void unmarkRemoteLoading(const QString &remoteID);
    void setRemoteIDsLoading(QSet<QString> ids);

    // Loading
    QString resolvedLocalScanPath(const QString &remoteID);
    void launchDetachedRemoteLoad(LoadRequest request);
    QCoro::Task<> performDetachedRemoteLoad(LoadRequest request, std::shared_ptr<ScanCache> cache,
                                            CancellationToken token, std::shared_ptr<AwaitableLatch> ended);
    void postLoadCleanUp(const QString &remoteID, int64_t generation);

    // Scanning
    QCoro::Task<> runScanInBackground(LoadRequest request, std::shared_ptr<ScanCache> cache, QString cacheStem,
                                      CancellationToken token);
    // `mayWait` false: when a reporter holds the mailbox, tries again in a
    // later turn of the event loop instead of waiting for it.
    void applyScanReports(const QString &remoteID, int64_t generation, const CancellationToken &token,
                          const std::shared_ptr<ScanReportMailbox> &mailbox, bool mayWait);
    void recordScanCheckpointIfDue(const QString &remoteID, const FileNodePtr &root);
    void startPartialTreeWrite(const FileNodePtr &root, const QString &stem,
                               std::shared_ptr<std::atomic<bool>> superseded);
    void postScanCleanUp(const QString &remoteID, int64_t generation);
    QString checkpointStem(const QString &remoteID) const;

    // Refresh
    std::shared_ptr<AwaitableLatch> requestRefreshRun();
    QCoro::Task<> runRefreshes();
    QCoro::Task<> refreshOnce();
    QCoro::Task<> purgeQxPrefixedTestRemotesOnceIfNeeded();
    QCoro::Task<bool> repairAliasedRcloneProviderTypesIfNeeded(QList<RcloneRemote> remotes);
    void pruneVanishedAccounts(const ProviderList &list);
    void reresolveActiveAccount();

    // The add-account sheet (AddAccountFlow.cpp)
    enum class FlowEnd { Finished, Superseded };
    void resetAddAccount(bool presenting);
    void stopAddAccountHelper();
    bool addAccountFlowIsCurrent(AddAccountFlowToken token) const { return token == m_addAccountFlowToken; }
    QCoro::Task<FlowEnd> runAddAccountGuidedFlow(QString remoteName, QString rcloneType, AddAccountFlowToken token);
    QCoro::Task<> runAddAccountGuidedRoad(QString remoteName, QString rcloneType, AddAccountFlowToken token);
    QCoro::Task<> refreshThenSelect(QString remoteID);
    void openInBrowser(const QUrl &url);

    // One guided flow at a time (GuidedFlowTurn.cpp): a new flow supersedes
    // the running one, ends its sign-in child and waits for it to end.
    class GuidedTurn {
    public:
        GuidedTurn(uint64_t token, std::shared_ptr<AwaitableLatch> ended);
        GuidedTurn(GuidedTurn &&other) noexcept = default;
        GuidedTurn &operator=(GuidedTurn &&other) noexcept = default;
        ~GuidedTurn();   // the next flow may go on
        uint64_t token() const { return m_token; }

    private:
        uint64_t m_token = 0;
        std::shared_ptr<AwaitableLatch> m_ended;
    };
    QCoro::Task<std::optional<GuidedTurn>> takeGuidedTurn(uint64_t token);
    uint64_t supersedeGuidedFlow();
    bool guidedFlowIsCurrent(uint64_t token) const { return token == m_guidedFlowToken; }

    // Connect and reconnect (SetupConnectFlow.cpp)
    QCoro::Task<> runGuidedConnect(ProviderPtr provider, bool reconnect);
    QCoro::Task<> completeConnectAfterGuided(QString remoteID);
    void stopPageOf(const ProviderPtr &provider);
    void clearWebFields();

    // Setters of published values (each emits only on a change)
    void setState(PaneState state);
    void setSelectedNode(FileNodePtr node);
    void setActiveProvider(ProviderPtr provider);
    void setPendingLocalDiskPickerRemoteID(std::optional<QString> id);

    double now() const { return m_seams.clock(); }

    template <typename T, typename Signal>
    void publish(T &member, T value, Signal signal)
    {
        if (member == value)
            return;
        member = std::move(value);
        Q_EMIT(this->*signal)();
    }

    Seams m_seams;
    UserDefaults &m_settings;
    const std::shared_ptr<ScanCache> m_cache;
    const std::shared_ptr<RcloneGuidedProcessBox> m_guidedProcessBox;
    // Cancels what runs for the view model as a whole (refreshes) when it goes.
    CancellationSource m_lifetime;

    // Published
    PaneState m_state = PaneIdle{};
    FileNodePtr m_selectedNode;
    ProviderList m_providers;
    ProviderPtr m_activeProvider;
    QSet<QString> m_backendTypes;
    QSet<QString> m_configuredRemoteNames;
    RemoteReadinessTable m_readiness;
    std::optional<QString> m_accountRemovalError;
    std::optional<QUrl> m_webConfigURL;
    bool m_showWebConfigSheet = false;
    bool m_isGuidedConnectRunning = false;
    std::optional<QUrl> m_oauthBrowserURL;
    std::optional<QUrl> m_mainFlowSignInURL;
    std::optional<QUrl> m_addAccountWebURL;
    bool m_isPresentingAddAccount = false;
    bool m_addAccountGuidedRunning = false;
    std::optional<QString> m_addAccountError;
    std::optional<QUrl> m_addAccountSignInURL;
    std::optional<QString> m_addAccountPendingRemoteName;
    std::optional<QString> m_addAccountPendingRcloneType;
    std::optional<NativeCredentialOnboardingKind> m_addAccountPendingNativeKind;
    QSet<QString> m_remoteIDsLoading;
    bool m_showFullDiskAccessAdvisory = false;
    bool m_showLocalVolumePicker = false;
    std::optional<QString> m_pendingLocalDiskPickerRemoteID;

    // Per-account tables, keyed by remote ID
    QMap<QString, LoadEntry> m_loadTasks;
    QHash<QString, PaneState> m_panes;
    QHash<QString, int64_t> m_loadGenerations;
    QHash<QString, ScanBuffers> m_scanBuffers;
    QHash<QString, QString> m_localScanPaths;
    QHash<QString, StemEntry> m_lastScanCacheStems;

    // Refresh coalescing: the run in progress and the one re-run that may wait
    // behind it, each with the latch its callers wait for.
    std::shared_ptr<AwaitableLatch> m_runningRefresh;
    std::shared_ptr<AwaitableLatch> m_pendingRefresh;

    int64_t m_checkpointsStarted = 0;

    // The set-up flows
    const std::unique_ptr<DaemonRegistry> m_daemons;
    std::shared_ptr<RcloneAdapter> m_addAccountHelper;
    AddAccountFlowToken m_addAccountFlowToken = 0;
    uint64_t m_guidedFlowToken = 0;
    // Fired when the guided flow holding the turn ends.
    std::shared_ptr<AwaitableLatch> m_guidedTurnEnded;
    bool m_stoppedForQuit = false;
};

} // namespace mt
