// Everything the window, the sidebar, the pane views and the onboarding sheets
// read and call on the view model. ScannerViewModel implements it; view tests
// implement it with a fake whose properties they set and whose calls they record.
// The tree browser needs less and sees only the TreeBrowserHost base.
//
//   auto *vm = window.viewModel();                     // a ScannerViewModelInterface*
//   connect(vm, &mt::ScannerViewModelInterface::stateChanged, this, &Detail::sync);
//   if (auto *done = std::get_if<mt::PaneDone>(&vm->state())) ...
//   vm->selectProvider(row.provider);
//   mt::detach(vm->refreshProviders(), "refresh");      // asynchronous operations
//
// Rules every implementation keeps:
// - Main thread only. Every property has exactly one NOTIFY signal, emitted
//   after the value changed and only when it changed, in the order the view
//   model makes its changes (the pane state before the selection).
// - No operation throws; failures end in a pane or in one of the error
//   properties. Asynchronous operations return an eager task that the caller
//   may drop: it runs to its end without anyone awaiting it.
// - Optional texts and addresses are std::optional: an absent value and an
//   empty one are different things.
#pragma once

#include "rclone/CloudServiceDefinition.h"
#include "rclone/NativeCredentialOnboardingKind.h"
#include "viewmodel/TreeBrowserHost.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace mt {

using ProviderList = QList<ProviderPtr>;
using RemoteReadinessTable = QHash<QString, bool>;

class ScannerViewModelInterface : public TreeBrowserHost {
    Q_OBJECT
    Q_PROPERTY(mt::PaneState state READ state NOTIFY stateChanged)
    Q_PROPERTY(mt::FileNodePtr selectedNode READ selectedNode NOTIFY selectedNodeChanged)
    Q_PROPERTY(mt::ProviderList providers READ providers NOTIFY providersChanged)
    Q_PROPERTY(QSet<QString> backendTypesPresentInRclone READ backendTypesPresentInRclone
                   NOTIFY backendTypesPresentInRcloneChanged)
    Q_PROPERTY(QSet<QString> configuredRemoteNames READ configuredRemoteNames NOTIFY configuredRemoteNamesChanged)
    Q_PROPERTY(mt::RemoteReadinessTable sidebarRemoteReadyForUse READ sidebarRemoteReadyForUse
                   NOTIFY sidebarRemoteReadyForUseChanged)
    Q_PROPERTY(std::optional<QString> accountRemovalError READ accountRemovalError NOTIFY accountRemovalErrorChanged)
    Q_PROPERTY(std::optional<QUrl> webConfigURL READ webConfigURL NOTIFY webConfigURLChanged)
    Q_PROPERTY(bool showWebConfigSheet READ showWebConfigSheet WRITE setShowWebConfigSheet
                   NOTIFY showWebConfigSheetChanged)
    Q_PROPERTY(bool isGuidedConnectRunning READ isGuidedConnectRunning NOTIFY isGuidedConnectRunningChanged)
    Q_PROPERTY(std::optional<QUrl> oauthBrowserURL READ oauthBrowserURL NOTIFY oauthBrowserURLChanged)
    Q_PROPERTY(std::optional<QUrl> mainFlowSignInURL READ mainFlowSignInURL NOTIFY mainFlowSignInURLChanged)
    Q_PROPERTY(std::optional<QUrl> addAccountWebURL READ addAccountWebURL NOTIFY addAccountWebURLChanged)
    Q_PROPERTY(bool isPresentingAddAccount READ isPresentingAddAccount WRITE setIsPresentingAddAccount
                   NOTIFY isPresentingAddAccountChanged)
    Q_PROPERTY(bool addAccountGuidedRunning READ addAccountGuidedRunning NOTIFY addAccountGuidedRunningChanged)
    Q_PROPERTY(std::optional<QString> addAccountError READ addAccountError NOTIFY addAccountErrorChanged)
    Q_PROPERTY(std::optional<QUrl> addAccountSignInURL READ addAccountSignInURL NOTIFY addAccountSignInURLChanged)
    Q_PROPERTY(std::optional<QString> addAccountPendingRemoteName READ addAccountPendingRemoteName
                   NOTIFY addAccountPendingRemoteNameChanged)
    Q_PROPERTY(std::optional<QString> addAccountPendingRcloneType READ addAccountPendingRcloneType
                   NOTIFY addAccountPendingRcloneTypeChanged)
    Q_PROPERTY(std::optional<mt::NativeCredentialOnboardingKind> addAccountPendingNativeKind
                   READ addAccountPendingNativeKind NOTIFY addAccountPendingNativeKindChanged)
    Q_PROPERTY(QSet<QString> remoteIDsLoading READ remoteIDsLoading NOTIFY remoteIDsLoadingChanged)
    Q_PROPERTY(bool showFullDiskAccessAdvisory READ showFullDiskAccessAdvisory WRITE setShowFullDiskAccessAdvisory
                   NOTIFY showFullDiskAccessAdvisoryChanged)
    Q_PROPERTY(bool showLocalVolumePicker READ showLocalVolumePicker WRITE setShowLocalVolumePicker
                   NOTIFY showLocalVolumePickerChanged)
    Q_PROPERTY(std::optional<QString> pendingLocalDiskPickerRemoteID READ pendingLocalDiskPickerRemoteID
                   NOTIFY pendingLocalDiskPickerRemoteIDChanged)

public:
    using TreeBrowserHost::TreeBrowserHost;

    // The rclone types whose placeholders stay in the sidebar's main list
    // although no remote of them exists yet.
    static const QSet<QString> &sidebarPinnedPlaceholderRcloneTypes();

    // ---- Published properties ------------------------------------------------

    // The active account's pane; idle without an active account.
    virtual const PaneState &state() const = 0;
    // The node selected in the tree browser (no view reads it).
    virtual FileNodePtr selectedNode() const = 0;
    // The sidebar's accounts in display order: remotes and placeholders.
    virtual const ProviderList &providers() const = 0;
    // Trimmed rclone types of the configured remotes.
    virtual const QSet<QString> &backendTypesPresentInRclone() const = 0;
    // Names of the remotes in the rclone configuration.
    virtual const QSet<QString> &configuredRemoteNames() const = 0;
    // Readiness of each configured remote (none for placeholders).
    virtual const RemoteReadinessTable &sidebarRemoteReadyForUse() const = 0;
    // The message of a failed removal.
    virtual std::optional<QString> accountRemovalError() const = 0;
    // rclone's configuration page served for an account that needs set-up.
    virtual std::optional<QUrl> webConfigURL() const = 0;
    virtual bool showWebConfigSheet() const = 0;
    virtual bool isGuidedConnectRunning() const = 0;
    // A sign-in address for the window to open once, then acknowledge.
    virtual std::optional<QUrl> oauthBrowserURL() const = 0;
    // The sign-in or configuration address shown by the needs-setup and error panes.
    virtual std::optional<QUrl> mainFlowSignInURL() const = 0;
    virtual std::optional<QUrl> addAccountWebURL() const = 0;
    virtual bool isPresentingAddAccount() const = 0;
    virtual bool addAccountGuidedRunning() const = 0;
    virtual std::optional<QString> addAccountError() const = 0;
    virtual std::optional<QUrl> addAccountSignInURL() const = 0;
    virtual std::optional<QString> addAccountPendingRemoteName() const = 0;
    virtual std::optional<QString> addAccountPendingRcloneType() const = 0;
    virtual std::optional<NativeCredentialOnboardingKind> addAccountPendingNativeKind() const = 0;
    // Accounts whose load runs (the sidebar shows a spinner for each).
    virtual const QSet<QString> &remoteIDsLoading() const = 0;
    // Raised when a local scan met a folder it could not read.
    virtual bool showFullDiskAccessAdvisory() const = 0;
    virtual bool showLocalVolumePicker() const = 0;
    // The local-disk account waiting for a volume choice.
    virtual std::optional<QString> pendingLocalDiskPickerRemoteID() const = 0;

    // The four flags the views bind to. Writing the value a flag already has
    // changes nothing and emits nothing, so a sheet's close may write false
    // after the view model has already lowered it.
    virtual void setShowWebConfigSheet(bool value) = 0;
    virtual void setIsPresentingAddAccount(bool value) = 0;
    virtual void setShowFullDiskAccessAdvisory(bool value) = 0;
    virtual void setShowLocalVolumePicker(bool value) = 0;

    // ---- Derived from the properties above (the same for every implementation)

    // An add-account service with a native form is pending.
    bool addAccountPendingUsesNativeForm() const { return addAccountPendingNativeKind().has_value(); }
    // A pending name and type exist, so the sign-in can be retried.
    bool canRetryAddAccountOAuth() const
    {
        return addAccountPendingRemoteName().has_value() && addAccountPendingRcloneType().has_value();
    }
    // Nobody shows the credential panel any more; kept for the sheet's rules.
    bool addAccountPendingUsesCredentialPanel() const { return false; }
    // Whether the sidebar lists the provider in its main list (else under "More"):
    // a configured "local" remote always, another configured remote when it is
    // ready, a placeholder when its type is pinned.
    bool sidebarRemoteShowsInMainList(const CloudStorageProvider &provider) const;
    // A configured remote can be removed; placeholders cannot.
    bool canRemoveAccount(const CloudStorageProvider &provider) const;
    // Another account of the provider's backend can be added: an rclone
    // provider whose type some configured remote has.
    bool canAddAnotherAccount(const CloudStorageProvider &provider) const;

    // ---- Operations ----------------------------------------------------------

    // Account list
    virtual QCoro::Task<> refreshProviders() = 0;
    virtual void selectProvider(ProviderPtr provider) = 0;

    // Local volume picker
    virtual QString savedLocalScanPath(const QString &remoteID) = 0;
    virtual void confirmLocalDiskScan(const QString &remoteID, const QString &scanPath) = 0;
    virtual void cancelLocalDiskScanPicker() = 0;

    // Scans
    virtual QCoro::Task<> cancelScan() = 0;
    virtual void rescan() = 0;

    // Removal and another account of a kind
    virtual QCoro::Task<> removeAccount(ProviderPtr provider) = 0;
    virtual void dismissAccountRemovalError() = 0;
    virtual QCoro::Task<> beginAddAnotherAccount(ProviderPtr basedOn) = 0;

    // The add-account sheet
    virtual void beginAddAccount() = 0;
    virtual QCoro::Task<> addAccountPickService(CloudServiceDefinition service) = 0;
    virtual QCoro::Task<> retryAddAccountOAuthFlow() = 0;
    virtual void openAddAccountAdvancedWebUI() = 0;
    virtual void completeAddAccount() = 0;
    virtual void cancelAddAccount() = 0;
    virtual void completeNativeAddAccount(const QString &remoteName) = 0;
    virtual void acknowledgeOAuthBrowserOpened() = 0;

    // Needs-setup connect and reconnect
    virtual QCoro::Task<> openFullWebConfigOnly(ProviderPtr provider) = 0;
    virtual void presentEmbeddedWebConfigPanel(ProviderPtr provider) = 0;
    virtual QCoro::Task<> beginGuidedConnect(ProviderPtr provider) = 0;
    virtual QCoro::Task<> beginReconnect(ProviderPtr provider) = 0;
    virtual void finishSetup(ProviderPtr provider) = 0;
    virtual void cancelSetup(ProviderPtr provider) = 0;

signals:
    void stateChanged();
    void selectedNodeChanged();
    void providersChanged();
    void backendTypesPresentInRcloneChanged();
    void configuredRemoteNamesChanged();
    void sidebarRemoteReadyForUseChanged();
    void accountRemovalErrorChanged();
    void webConfigURLChanged();
    void showWebConfigSheetChanged();
    void isGuidedConnectRunningChanged();
    void oauthBrowserURLChanged();
    void mainFlowSignInURLChanged();
    void addAccountWebURLChanged();
    void isPresentingAddAccountChanged();
    void addAccountGuidedRunningChanged();
    void addAccountErrorChanged();
    void addAccountSignInURLChanged();
    void addAccountPendingRemoteNameChanged();
    void addAccountPendingRcloneTypeChanged();
    void addAccountPendingNativeKindChanged();
    void remoteIDsLoadingChanged();
    void showFullDiskAccessAdvisoryChanged();
    void showLocalVolumePickerChanged();
    void pendingLocalDiskPickerRemoteIDChanged();
};

} // namespace mt

Q_DECLARE_METATYPE(mt::ProviderList)
Q_DECLARE_METATYPE(mt::RemoteReadinessTable)
