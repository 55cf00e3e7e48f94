// The view model's account operations of the sidebar: removing a configured
// account with everything kept for it, and starting another account of a
// service the user already has.
#include "viewmodel/ScannerViewModel.h"

#include "cache/ScanCache.h"
#include "errors/ScanErrorInfo.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneRemoteStubs.h"
#include "viewmodel/AccountSettingsCleanup.h"
#include "viewmodel/AnotherAccount.h"
#include "viewmodel/DaemonRegistry.h"

namespace mt {

QCoro::Task<> ScannerViewModel::removeAccount(ProviderPtr provider)
{
    MT_ASSERT_MAIN_THREAD();
    // Placeholders (and accounts the configuration no longer holds) have
    // nothing to remove; not even an old error message is touched.
    if (!provider || !m_configuredRemoteNames.contains(provider->remoteID()))
        co_return;
    QPointer<ScannerViewModel> self(this);
    const QString id = provider->remoteID();
    const QString type = provider->rcloneType();

    publish(m_accountRemovalError, std::optional<QString>(), &ScannerViewModel::accountRemovalErrorChanged);

    // Whatever the account's load still reports is dropped from here on, and
    // the sidebar stops showing it as loading before rclone is even asked.
    if (const auto it = m_loadTasks.find(id); it != m_loadTasks.end()) {
        it->cancel->cancel();
        m_loadTasks.erase(it);
    }
    unmarkRemoteLoading(id);
    m_panes.remove(id);
    invalidateLoadGeneration(id);
    if (m_activeProvider && m_activeProvider->remoteID() == id)
        syncPublishedStateToSelection();

    m_guidedProcessBox->terminate();
    if (m_activeProvider && m_activeProvider->remoteID() == id && m_activeProvider->isRcloneFamily())
        static_cast<RcloneAdapter &>(*m_activeProvider).stopWebConfig();
    // Whichever provider object serves the account's page, a replaced one too.
    m_daemons->stop(id);
    if (m_addAccountHelper && m_addAccountHelper->remoteID() == id) {
        stopAddAccountHelper();
        publish(m_addAccountWebURL, std::optional<QUrl>(), &ScannerViewModel::addAccountWebURLChanged);
    }

    try {
        co_await RcloneRemoteStubs::deleteRemote(id, m_lifetime.token());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCDebug(lcApp).noquote() << "Removing" << id << "failed:" << exceptionText(error);
        if (self)
            publish(m_accountRemovalError, std::optional<QString>(ScanErrorInfo::from(error, *provider).message),
                    &ScannerViewModel::accountRemovalErrorChanged);
        co_return;
    }
    if (!self)
        co_return;

    // A stem belongs to the longest configured remote ID it starts with, so
    // the caches of "tree_2" survive the removal of "tree".
    QStringList others;
    for (const QString &name : std::as_const(m_configuredRemoteNames)) {
        if (name != id)
            others.append(name);
    }
    co_await m_cache->clearAllStems(id, others);
    if (!self)
        co_return;

    AccountSettingsCleanup::forget(m_settings, id, type);
    m_localScanPaths.remove(id);
    m_lastScanCacheStems.remove(id);
    co_await refreshProviders();
}

void ScannerViewModel::dismissAccountRemovalError()
{
    publish(m_accountRemovalError, std::optional<QString>(), &ScannerViewModel::accountRemovalErrorChanged);
}

QCoro::Task<> ScannerViewModel::beginAddAnotherAccount(ProviderPtr basedOn)
{
    MT_ASSERT_MAIN_THREAD();
    if (!basedOn || !basedOn->isRcloneFamily())
        co_return;
    const QString type = basedOn->rcloneType();
    if (!m_backendTypes.contains(type))
        co_return;
    QPointer<ScannerViewModel> self(this);
    const QString basedOnID = basedOn->remoteID();

    co_await refreshProviders();
    if (!self)
        co_return;

    // The name is checked against what the configuration holds now. A read
    // that fails must not pass for an empty configuration: the name it
    // suggested could be an existing remote's, which the set-up would then
    // replace.
    RcloneConfig::Reading config;
    try {
        config = co_await RcloneConfig::readConfigurationChecked(m_lifetime.token());
        if (!self)
            co_return;
    } catch (...) {
        qCWarning(lcApp).noquote() << "Another account of" << type
                                   << "was not started: the rclone configuration could not be read:"
                                   << exceptionText(std::current_exception());
        co_return;
    }

    const QString stem = AnotherAccount::remoteNameStem(type, basedOnID, config.dump);
    const QString name = CloudServiceCatalog::suggestedUnusedRemoteName(
        stem, AnotherAccount::takenRemoteNames(config.remotes, config.dump));
    const ProviderPtr provider =
        m_seams.providerFactory(name, type, AnotherAccount::title(type, stem), std::nullopt, false);
    if (!provider)
        co_return;

    ProviderList list = m_providers;
    list.insert(AnotherAccount::insertionIndex(list, type), provider);
    m_providers = std::move(list);
    Q_EMIT providersChanged();
    selectProvider(provider);
}

} // namespace mt
