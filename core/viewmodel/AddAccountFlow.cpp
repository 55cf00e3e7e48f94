// The add-account sheet's flow: the sheet holds no state of its own; it shows
// the add-account properties and calls these operations. A picked service
// gets its remote name first (free against every block of the rclone
// configuration), then either an empty remote and the native form, or the
// guided set-up, whose sign-in address the window opens and whose end closes
// the sheet and selects the new account; rclone's own configuration page is
// the fallback and the advanced road.
//
// Every reset of the sheet (open, done, cancel, a completion) moves the flow
// token on; a flow still running after one writes no field, starts no daemon
// and opens no page. A flow that has finished is no longer stopped by the
// cancel the sheet sends when it goes away.
#include "viewmodel/ScannerViewModel.h"

#include "errors/ScanErrorInfo.h"
#include "platform/DetachedTask.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneGuidedSetup.h"
#include "rclone/RcloneOAuthBranding.h"
#include "rclone/RcloneRemoteStubs.h"
#include "viewmodel/DaemonRegistry.h"
#include "viewmodel/FlowWait.h"

#include <QPointer>

namespace mt {

namespace {

// rclone's page needs a moment after the daemon's start before it answers.
constexpr std::chrono::milliseconds kPageOpenDelay{1200};

// The rclone type of the empty remote a native form is shown for.
QString stubTypeFor(const NativeCredentialOnboardingKind &kind)
{
    switch (kind.kind()) {
    case NativeCredentialOnboardingKind::Kind::S3:
        return QStringLiteral("s3");
    case NativeCredentialOnboardingKind::Kind::Gcs:
        return QStringLiteral("gcs");
    case NativeCredentialOnboardingKind::Kind::AzureBlob:
        return QStringLiteral("azureblob");
    case NativeCredentialOnboardingKind::Kind::Ftp:
        return QStringLiteral("ftp");
    case NativeCredentialOnboardingKind::Kind::Sftp:
        return QStringLiteral("sftp");
    }
    return QString();
}

} // namespace

void ScannerViewModel::openInBrowser(const QUrl &url)
{
    m_seams.openURL(url);
}

void ScannerViewModel::stopAddAccountHelper()
{
    if (!m_addAccountHelper)
        return;
    m_daemons->stopIfServedBy(m_addAccountHelper->remoteID(), m_addAccountHelper.get());
    m_addAccountHelper->stopWebConfig();
    m_addAccountHelper.reset();
}

void ScannerViewModel::resetAddAccount(bool presenting)
{
    ++m_addAccountFlowToken;
    m_guidedProcessBox->terminate();
    stopAddAccountHelper();
    publish(m_addAccountWebURL, std::optional<QUrl>(), &ScannerViewModel::addAccountWebURLChanged);
    publish(m_addAccountError, std::optional<QString>(), &ScannerViewModel::addAccountErrorChanged);
    publish(m_addAccountGuidedRunning, false, &ScannerViewModel::addAccountGuidedRunningChanged);
    publish(m_addAccountSignInURL, std::optional<QUrl>(), &ScannerViewModel::addAccountSignInURLChanged);
    publish(m_addAccountPendingRemoteName, std::optional<QString>(),
            &ScannerViewModel::addAccountPendingRemoteNameChanged);
    publish(m_addAccountPendingRcloneType, std::optional<QString>(),
            &ScannerViewModel::addAccountPendingRcloneTypeChanged);
    publish(m_addAccountPendingNativeKind, std::optional<NativeCredentialOnboardingKind>(),
            &ScannerViewModel::addAccountPendingNativeKindChanged);
    publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);
    publish(m_mainFlowSignInURL, std::optional<QUrl>(), &ScannerViewModel::mainFlowSignInURLChanged);
    setIsPresentingAddAccount(presenting);
}

void ScannerViewModel::beginAddAccount()
{
    MT_ASSERT_MAIN_THREAD();
    resetAddAccount(true);
}

void ScannerViewModel::completeAddAccount()
{
    MT_ASSERT_MAIN_THREAD();
    resetAddAccount(false);
    if (!m_stoppedForQuit)
        detach(refreshProviders(), "account list refresh after the add-account sheet");
}

void ScannerViewModel::cancelAddAccount()
{
    completeAddAccount();
}

void ScannerViewModel::acknowledgeOAuthBrowserOpened()
{
    publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);
}

void ScannerViewModel::finishAddAccountWith(const QString &remoteName, AddAccountFlowToken token)
{
    MT_ASSERT_MAIN_THREAD();
    if (!addAccountFlowIsCurrent(token) || m_stoppedForQuit) {
        qCInfo(lcApp, "An add-account flow that was closed meanwhile finished; nothing selected");
        return;
    }
    resetAddAccount(false);
    detach(refreshThenSelect(remoteName), "selecting a new account");
}

QCoro::Task<> ScannerViewModel::refreshThenSelect(QString remoteID)
{
    QPointer<ScannerViewModel> self(this);
    co_await refreshProviders();
    if (!self || m_stoppedForQuit)
        co_return;
    for (const ProviderPtr &provider : std::as_const(m_providers)) {
        if (provider->remoteID() == remoteID) {
            selectProvider(provider);
            co_return;
        }
    }
}

QCoro::Task<> ScannerViewModel::addAccountPickService(CloudServiceDefinition service)
{
    MT_ASSERT_MAIN_THREAD();
    QPointer<ScannerViewModel> self(this);
    const AddAccountFlowToken token = m_addAccountFlowToken;
    publish(m_addAccountError, std::optional<QString>(), &ScannerViewModel::addAccountErrorChanged);
    publish(m_addAccountWebURL, std::optional<QUrl>(), &ScannerViewModel::addAccountWebURLChanged);
    stopAddAccountHelper();
    publish(m_addAccountSignInURL, std::optional<QUrl>(), &ScannerViewModel::addAccountSignInURLChanged);
    publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);
    publish(m_mainFlowSignInURL, std::optional<QUrl>(), &ScannerViewModel::mainFlowSignInURLChanged);

    // Every block of the configuration takes its name, one without a "type"
    // too: rclone's `config create` would replace it. A configuration that
    // cannot be read stops the pick instead of looking empty.
    QSet<QString> taken;
    try {
        const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionaryChecked(m_lifetime.token());
        for (auto it = dump.keyBegin(); it != dump.keyEnd(); ++it)
            taken.insert(*it);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self && addAccountFlowIsCurrent(token) && !isCancellationError(failure))
            publish(m_addAccountError, std::optional<QString>(ScanErrorInfo::addAccountFlowMessage(failure)),
                    &ScannerViewModel::addAccountErrorChanged);
        co_return;
    }
    if (!self || !addAccountFlowIsCurrent(token))
        co_return;

    const QString name = CloudServiceCatalog::suggestedUnusedRemoteName(service.defaultRemoteName, taken);
    publish(m_addAccountPendingRemoteName, std::optional<QString>(name),
            &ScannerViewModel::addAccountPendingRemoteNameChanged);
    publish(m_addAccountPendingRcloneType, std::optional<QString>(service.rcloneType),
            &ScannerViewModel::addAccountPendingRcloneTypeChanged);

    if (const std::optional<NativeCredentialOnboardingKind> kind = CloudServiceCatalog::nativeOnboardingKind(service)) {
        publish(m_addAccountPendingNativeKind, kind, &ScannerViewModel::addAccountPendingNativeKindChanged);
        publish(m_addAccountWebURL, std::optional<QUrl>(), &ScannerViewModel::addAccountWebURLChanged);
        publish(m_addAccountSignInURL, std::optional<QUrl>(), &ScannerViewModel::addAccountSignInURLChanged);
        std::exception_ptr failure;
        try {
            co_await RcloneRemoteStubs::ensureRemoteStubExists(name, stubTypeFor(*kind), m_lifetime.token());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure || !self || !addAccountFlowIsCurrent(token) || isCancellationError(failure))
            co_return;
        publish(m_addAccountError, std::optional<QString>(ScanErrorInfo::addAccountFlowMessage(failure)),
                &ScannerViewModel::addAccountErrorChanged);
        publish(m_addAccountPendingNativeKind, std::optional<NativeCredentialOnboardingKind>(),
                &ScannerViewModel::addAccountPendingNativeKindChanged);
        co_return;
    }

    co_await runAddAccountGuidedRoad(name, service.rcloneType, token);
}

QCoro::Task<> ScannerViewModel::retryAddAccountOAuthFlow()
{
    MT_ASSERT_MAIN_THREAD();
    if (!m_addAccountPendingRemoteName || !m_addAccountPendingRcloneType)
        co_return;
    publish(m_addAccountError, std::optional<QString>(), &ScannerViewModel::addAccountErrorChanged);
    if (m_addAccountPendingNativeKind)
        co_return;
    m_guidedProcessBox->terminate();
    co_await runAddAccountGuidedRoad(*m_addAccountPendingRemoteName, *m_addAccountPendingRcloneType,
                                     m_addAccountFlowToken);
}

// The guided road of a pick or a retry: the running flag around the flow, its
// failure in the sheet's error box.
QCoro::Task<> ScannerViewModel::runAddAccountGuidedRoad(QString remoteName, QString rcloneType,
                                                        AddAccountFlowToken token)
{
    QPointer<ScannerViewModel> self(this);
    publish(m_addAccountGuidedRunning, true, &ScannerViewModel::addAccountGuidedRunningChanged);
    FlowEnd end = FlowEnd::Superseded;
    std::exception_ptr failure;
    try {
        end = co_await runAddAccountGuidedFlow(std::move(remoteName), std::move(rcloneType), token);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reset since has lowered the flag and cleared the box; a newer flow owns them.
    if (!self || !addAccountFlowIsCurrent(token) || (end == FlowEnd::Superseded && !failure))
        co_return;
    if (failure && !isCancellationError(failure))
        publish(m_addAccountError, std::optional<QString>(ScanErrorInfo::addAccountFlowMessage(failure)),
                &ScannerViewModel::addAccountErrorChanged);
    publish(m_addAccountGuidedRunning, false, &ScannerViewModel::addAccountGuidedRunningChanged);
}

QCoro::Task<ScannerViewModel::FlowEnd> ScannerViewModel::runAddAccountGuidedFlow(QString remoteName,
                                                                                  QString rcloneType,
                                                                                  AddAccountFlowToken token)
{
    QPointer<ScannerViewModel> self(this);
    const uint64_t guided = supersedeGuidedFlow();
    std::optional<GuidedTurn> turn = co_await takeGuidedTurn(guided);
    if (!self || !turn || !addAccountFlowIsCurrent(token))
        co_return FlowEnd::Superseded;
    const auto current = [self, token, guided] {
        return self && self->addAccountFlowIsCurrent(token) && self->guidedFlowIsCurrent(guided);
    };

    // Called on a worker; the address reaches the properties on the main
    // thread, and only while this flow is still the sheet's.
    auto onOAuthURL = [self, token, guided](const QUrl &url) {
        postToMainThread([self, token, guided, url] {
            if (!self || !self->addAccountFlowIsCurrent(token) || !self->guidedFlowIsCurrent(guided))
                return;
            self->publish(self->m_oauthBrowserURL, std::optional<QUrl>(url), &ScannerViewModel::oauthBrowserURLChanged);
            if (self && self->addAccountFlowIsCurrent(token))
                self->publish(self->m_addAccountSignInURL, std::optional<QUrl>(url),
                              &ScannerViewModel::addAccountSignInURLChanged);
        });
    };

    RcloneGuidedSetupOutcome outcome = RcloneGuidedSetupOutcome::needsInteractiveWebConfig;
    try {
        outcome = co_await RcloneGuidedSetup::configureIfPossible(remoteName, rcloneType, m_guidedProcessBox,
                                                                   std::move(onOAuthURL));
    } catch (...) {
        // The sign-in child of a superseded flow was ended on purpose.
        if (!current())
            co_return FlowEnd::Superseded;
        throw;
    }
    if (!current())
        co_return FlowEnd::Superseded;

    if (outcome == RcloneGuidedSetupOutcome::completed) {
        // Finished: from here on, no reset (the sheet's own cancel when it
        // closes, below) undoes the refresh and the selection.
        publish(m_addAccountPendingRemoteName, std::optional<QString>(),
                &ScannerViewModel::addAccountPendingRemoteNameChanged);
        publish(m_addAccountPendingRcloneType, std::optional<QString>(),
                &ScannerViewModel::addAccountPendingRcloneTypeChanged);
        publish(m_addAccountSignInURL, std::optional<QUrl>(), &ScannerViewModel::addAccountSignInURLChanged);
        publish(m_oauthBrowserURL, std::optional<QUrl>(), &ScannerViewModel::oauthBrowserURLChanged);
        publish(m_mainFlowSignInURL, std::optional<QUrl>(), &ScannerViewModel::mainFlowSignInURLChanged);
        stopAddAccountHelper();
        publish(m_addAccountWebURL, std::optional<QUrl>(), &ScannerViewModel::addAccountWebURLChanged);
        turn.reset();
        setIsPresentingAddAccount(false);
        co_await refreshThenSelect(remoteName);
        co_return FlowEnd::Finished;
    }

    // rclone needs its configuration page for this remote.
    const QUrl configURL = co_await RcloneOAuthBranding::resolveRcloneConfigURL(m_lifetime.token());
    if (!current())
        co_return FlowEnd::Superseded;
    RcloneOAuthBranding::stripOAuthTemplateKeys(configURL, remoteName);
    std::shared_ptr<RcloneAdapter> helper =
        CloudServiceCatalog::adapter(remoteName, rcloneType, std::nullopt, std::nullopt, false);
    stopAddAccountHelper();
    m_addAccountHelper = helper;
    const QUrl address = m_daemons->serve(helper);
    try {
        co_await pauseUnlessCancelled(kPageOpenDelay, m_lifetime.token());
    } catch (...) {
        if (!current())
            co_return FlowEnd::Superseded;
        throw;
    }
    if (!current()) {
        // Left running after a reset or a newer flow: its page goes with it.
        if (self) {
            self->m_daemons->stopIfServedBy(remoteName, helper.get());
            if (self->m_addAccountHelper == helper)
                self->m_addAccountHelper.reset();
        }
        helper->stopWebConfig();
        co_return FlowEnd::Superseded;
    }
    publish(m_addAccountWebURL, std::optional<QUrl>(address), &ScannerViewModel::addAccountWebURLChanged);
    publish(m_addAccountSignInURL, std::optional<QUrl>(address), &ScannerViewModel::addAccountSignInURLChanged);
    openInBrowser(address);
    co_return FlowEnd::Finished;
}

void ScannerViewModel::openAddAccountAdvancedWebUI()
{
    MT_ASSERT_MAIN_THREAD();
    publish(m_addAccountError, std::optional<QString>(), &ScannerViewModel::addAccountErrorChanged);
    m_guidedProcessBox->terminate();
    stopAddAccountHelper();
    auto helper = std::make_shared<RcloneAdapter>(QStringLiteral("_"), QStringLiteral("Add account"));
    m_addAccountHelper = helper;
    try {
        const QUrl address = m_daemons->serve(helper);
        publish(m_addAccountWebURL, std::optional<QUrl>(address), &ScannerViewModel::addAccountWebURLChanged);
        publish(m_addAccountSignInURL, std::optional<QUrl>(address), &ScannerViewModel::addAccountSignInURLChanged);
        openInBrowser(address);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        m_daemons->stopIfServedBy(helper->remoteID(), helper.get());
        m_addAccountHelper.reset();
        publish(m_addAccountWebURL, std::optional<QUrl>(), &ScannerViewModel::addAccountWebURLChanged);
        publish(m_addAccountError, std::optional<QString>(ScanErrorInfo::addAccountFlowMessage(failure)),
                &ScannerViewModel::addAccountErrorChanged);
    }
}

} // namespace mt
