// Setting up an account from its needs-setup pane, and signing an account in
// again from its error pane: rclone's guided set-up with the browser sign-in,
// rclone's own configuration page in the browser, and the end of either
// (refresh, then the account selected again) or its cancel.
//
// Connect and reconnect are guided flows (one at a time, GuidedFlowTurn.cpp):
// only the current one lowers isGuidedConnectRunning, writes its pane or opens
// a page, and a superseded one stops the daemon it started. Pages are served
// through the daemon registry, so the one serving an account is stopped by
// its remote ID even after a refresh replaced the provider object.
#include "viewmodel/ScannerViewModel.h"

#include "errors/ScanErrorInfo.h"
#include "platform/DetachedTask.h"
#include "platform/MainThread.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneGuidedSetup.h"
#include "rclone/RcloneOAuthBranding.h"
#include "viewmodel/DaemonRegistry.h"
#include "viewmodel/FlowWait.h"

#include <QPointer>

namespace mt {

namespace {

// The wait between starting a page's daemon and opening its address, 1.2 seconds. It is a fixed
// time and not a check that the page answers.
constexpr std::chrono::milliseconds kPageOpenDelay{1200};

// Null for a missing provider and for one outside the rclone family, which callers treat as
// nothing to do. The returned shared pointer keeps the adapter alive across the awaits of a flow,
// even if a refresh drops it from the list.
std::shared_ptr<RcloneAdapter> asAdapter(const ProviderPtr &provider)
{
    if (!provider || !provider->isRcloneFamily())
        return nullptr;
    return std::dynamic_pointer_cast<RcloneAdapter>(provider);
}

} // namespace

void ScannerViewModel::stopPageOf(const ProviderPtr &provider)
{
    if (!provider)
        return;
    // Whichever object serves the account's page (a refresh may have replaced
    // the one the caller holds), and the caller's own.
    m_daemons->stop(provider->remoteID());
    if (const std::shared_ptr<RcloneAdapter> adapter = asAdapter(provider))
        adapter->stopWebConfig();
}

// Its callers stop the daemon first and then withdraw the addresses here. Without a web
// configuration address, presentEmbeddedWebConfigPanel does nothing until a page is served again.
void ScannerViewModel::clearWebFields()
{
    publish(m_webConfigURL, std::optional<QUrl>(), &ScannerViewModel::webConfigURLChanged);
    setShowWebConfigSheet(false);
    publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);
    publish(m_mainFlowSignInURL, std::optional<QUrl>(), &ScannerViewModel::mainFlowSignInURLChanged);
}

QCoro::Task<> ScannerViewModel::openFullWebConfigOnly(ProviderPtr provider)
{
    MT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<RcloneAdapter> adapter = asAdapter(provider);
    // Once the program is quitting, no new daemon may be started.
    if (!adapter || m_stoppedForQuit)
        co_return;
    // The view model can be destroyed during an await, so members are touched again only after
    // this pointer has been checked.
    QPointer<ScannerViewModel> self(this);
    const QString id = adapter->remoteID();
    // The page takes over from a guided connect that may still run.
    const uint64_t flow = supersedeGuidedFlow();
    // The superseded flow returns as soon as it finds itself outdated and leaves the flag alone,
    // so it has to be lowered here.
    publish(m_isGuidedConnectRunning, false, &ScannerViewModel::isGuidedConnectRunningChanged);
    publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);

    std::exception_ptr failure;
    QUrl address;
    try {
        const QUrl configURL = co_await RcloneOAuthBranding::resolveRcloneConfigURL(m_lifetime.token());
        if (!self)
            co_return;
        RcloneOAuthBranding::stripOAuthTemplateKeys(configURL, id);
        if (!guidedFlowIsCurrent(flow))
            co_return;
        address = m_daemons->serve(adapter);
        co_await pauseUnlessCancelled(kPageOpenDelay, m_lifetime.token());
    } catch (...) {
        // Only kept for now: whether the error may be shown depends on the two checks below, which
        // apply to success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!guidedFlowIsCurrent(flow)) {
        // A newer flow may serve the same account by now through another adapter, so the stop is
        // tied to this flow's own adapter and not to the ID alone.
        m_daemons->stopIfServedBy(id, adapter.get());
        co_return;
    }
    if (failure) {
        // A cancelled wait is no fault of the account and leaves its pane unchanged.
        if (!isCancellationError(failure))
            applyPaneState(PaneError{ScanErrorInfo::from(failure, *provider)}, id);
        co_return;
    }
    // The addresses are published before the pane is applied, so a view that reacts to the
    // needs-setup pane already finds them.
    publish(m_webConfigURL, std::optional<QUrl>(address), &ScannerViewModel::webConfigURLChanged);
    publish(m_mainFlowSignInURL, std::optional<QUrl>(address), &ScannerViewModel::mainFlowSignInURLChanged);
    setShowWebConfigSheet(false);
    openInBrowser(address);
    applyPaneState(PaneNeedsSetup{provider}, id);
}

void ScannerViewModel::presentEmbeddedWebConfigPanel(ProviderPtr provider)
{
    MT_ASSERT_MAIN_THREAD();
    // Starts no daemon: it only shows a page whose address has already been published.
    if (!asAdapter(provider) || !m_webConfigURL)
        return;
    setShowWebConfigSheet(true);
    applyPaneState(PaneNeedsSetup{provider}, provider->remoteID());
}

QCoro::Task<> ScannerViewModel::beginGuidedConnect(ProviderPtr provider)
{
    co_await runGuidedConnect(std::move(provider), false);
}

QCoro::Task<> ScannerViewModel::beginReconnect(ProviderPtr provider)
{
    co_await runGuidedConnect(std::move(provider), true);
}

// Shared by connect and reconnect, which differ only in the guided call they make. A completed
// set-up ends in a refresh and selection; any other outcome falls back to rclone's own page in the
// browser.
QCoro::Task<> ScannerViewModel::runGuidedConnect(ProviderPtr provider, bool reconnect)
{
    MT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<RcloneAdapter> adapter = asAdapter(provider);
    if (!adapter || m_stoppedForQuit)
        co_return;
    QPointer<ScannerViewModel> self(this);
    const QString id = adapter->remoteID();
    const QString type = adapter->rcloneType();

    // Read before the running flow is superseded, so that asking for a remote with a credential
    // form does not disturb a connect already under way.
    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionary(m_lifetime.token());
    if (!self)
        co_return;
    if (CloudServiceCatalog::nativeOnboardingKindForRemote(id, type, dump)) {
        // The needs-setup view shows the remote's credential form; nothing runs.
        applyPaneState(PaneNeedsSetup{provider}, id);
        co_return;
    }

    // Superseding comes before waiting for the turn: the older flow then finds itself outdated at
    // its next check and gives way.
    const uint64_t flow = supersedeGuidedFlow();
    publish(m_isGuidedConnectRunning, true, &ScannerViewModel::isGuidedConnectRunningChanged);
    setShowWebConfigSheet(false);
    publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);
    publish(m_mainFlowSignInURL, std::optional<QUrl>(), &ScannerViewModel::mainFlowSignInURLChanged);
    // The turn is held until it is reset or this coroutine ends, which keeps a second guided run
    // from starting beside this one.
    std::optional<GuidedTurn> turn = co_await takeGuidedTurn(flow);
    if (!self || !turn)
        co_return;   // a newer flow runs instead and owns the flag
    // To be asked after every await, since either the view model or this flow's claim may have
    // gone meanwhile.
    const auto current = [self, flow] { return self && self->guidedFlowIsCurrent(flow); };

    // The address is copied and handled on the main thread. The flow is checked when the posted
    // call runs, not when it is queued, because a newer flow can start in between.
    auto onOAuthURL = [self, flow](const QUrl &url) {
        postToMainThread([self, flow, url] {
            if (!self || !self->guidedFlowIsCurrent(flow))
                return;
            self->publish(self->m_oauthBrowserURL, std::optional<QUrl>(url), &ScannerViewModel::oauthBrowserURLChanged);
            // Slots run during the publish above and may have ended the view model, hence the
            // second check.
            if (self)
                self->publish(self->m_mainFlowSignInURL, std::optional<QUrl>(url),
                              &ScannerViewModel::mainFlowSignInURLChanged);
        });
    };

    std::exception_ptr failure;
    // Tells the clean-up below whether there is a page to stop; an error can also come before one
    // was served.
    bool servedPage = false;
    QUrl address;
    try {
        RcloneGuidedSetupOutcome outcome = RcloneGuidedSetupOutcome::needsInteractiveWebConfig;
        if (reconnect)
            outcome = co_await RcloneGuidedSetup::reconnectRemote(id, type, m_guidedProcessBox, std::move(onOAuthURL));
        else
            outcome = co_await RcloneGuidedSetup::configureIfPossible(id, type, m_guidedProcessBox,
                                                                      std::move(onOAuthURL));
        if (!current())
            co_return;
        if (outcome == RcloneGuidedSetupOutcome::completed) {
            // Released before the refresh, so a newer flow need not wait for the account list.
            // That flow may then raise the flag for itself, which is why it is lowered only after
            // another check.
            turn.reset();
            co_await completeConnectAfterGuided(id);
            if (current())
                publish(m_isGuidedConnectRunning, false, &ScannerViewModel::isGuidedConnectRunningChanged);
            co_return;
        }
        const QUrl configURL = co_await RcloneOAuthBranding::resolveRcloneConfigURL(m_lifetime.token());
        if (!current())
            co_return;
        RcloneOAuthBranding::stripOAuthTemplateKeys(configURL, id);
        address = m_daemons->serve(adapter);
        servedPage = true;
        co_await pauseUnlessCancelled(kPageOpenDelay, m_lifetime.token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current()) {
        // A flow is also not current when the view model is gone, and then its daemon registry
        // must not be reached.
        if (self && servedPage)
            m_daemons->stopIfServedBy(id, adapter.get());
        co_return;
    }
    if (failure) {
        if (!isCancellationError(failure))
            applyPaneState(PaneError{ScanErrorInfo::from(failure, *provider)}, id);
        // Lowered after a cancellation too: this flow is still the current one, so no other would
        // do it.
        publish(m_isGuidedConnectRunning, false, &ScannerViewModel::isGuidedConnectRunningChanged);
        co_return;
    }
    publish(m_webConfigURL, std::optional<QUrl>(address), &ScannerViewModel::webConfigURLChanged);
    publish(m_mainFlowSignInURL, std::optional<QUrl>(address), &ScannerViewModel::mainFlowSignInURLChanged);
    setShowWebConfigSheet(false);
    openInBrowser(address);
    applyPaneState(PaneNeedsSetup{provider}, id);
    publish(m_isGuidedConnectRunning, false, &ScannerViewModel::isGuidedConnectRunningChanged);
}

// The ID is taken by value because the coroutine needs its own copy across the await.
QCoro::Task<> ScannerViewModel::completeConnectAfterGuided(QString remoteID)
{
    m_guidedProcessBox->terminate();
    // Looks the account up afresh, as a refresh may have replaced the provider object since the
    // flow began.
    for (const ProviderPtr &provider : std::as_const(m_providers)) {
        if (provider->remoteID() == remoteID) {
            stopPageOf(provider);
            break;
        }
    }
    // Also covers an account that is no longer in the list, for which the loop stopped nothing.
    m_daemons->stop(remoteID);
    clearWebFields();
    co_await refreshThenSelect(std::move(remoteID));
}

void ScannerViewModel::finishSetup(ProviderPtr provider)
{
    MT_ASSERT_MAIN_THREAD();
    if (!provider)
        return;
    m_guidedProcessBox->terminate();
    stopPageOf(provider);
    clearWebFields();
    // Processes and addresses are cleaned up even while quitting; only the refresh is skipped.
    // Nobody awaits it, so it runs detached.
    if (!m_stoppedForQuit)
        detach(refreshThenSelect(provider->remoteID()), "selecting an account after its set-up");
}

void ScannerViewModel::cancelSetup(ProviderPtr provider)
{
    MT_ASSERT_MAIN_THREAD();
    if (!provider)
        return;
    m_guidedProcessBox->terminate();
    stopPageOf(provider);
    clearWebFields();
    // Forgets the account's stored pane, so its set-up state does not outlast the cancel.
    m_panes.remove(provider->remoteID());
    // Unlike finishSetup, a cancel leaves no account selected: the active one is cleared first,
    // then the idle pane and the empty selection follow to match it.
    setActiveProvider(nullptr);
    setState(PaneIdle{});
    setSelectedNode(nullptr);
    if (!m_stoppedForQuit)
        detach(refreshProviders(), "account list refresh after a cancelled set-up");
}

} // namespace mt
