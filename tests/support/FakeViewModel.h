// A stand-in for the scanner view model in view tests: every published
// property can be set (each setter emits its NOTIFY signal, like the real one
// only when the value changed; the pane state on every set, since panes have
// no equality), and every operation is recorded instead of run.
//
//   mt::test::FakeViewModel vm;
//   vm.setProviders({drive, local});
//   vm.setConfiguredRemoteNames({"gdrive"});
//   mt::MainWindow window(&vm, &services);
//   vm.setState(mt::PaneScanning{progress, nullptr});
//   ... click ...
//   EXPECT_EQ(vm.callCount("cancelScan"), 1);
//   EXPECT_EQ(vm.calls().back().provider, drive);
//
// `onCall` runs inside each recorded call, after it was recorded, so a test
// can play the view model's part (lower a flag, publish a pane). Asynchronous
// operations finish at once. Main thread only; needs only the core library.
#pragma once

#include "viewmodel/ScannerViewModelInterface.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace mt::test {

struct FakeViewModelCall {
    QString name;           // the operation, e.g. "selectProvider"
    ProviderPtr provider;   // its provider argument, if it has one
    FileNodePtr node;       // its node argument, if it has one
    QStringList args;       // its text arguments (remote IDs, paths, the service's default remote name)
};

class FakeViewModel : public ScannerViewModelInterface {
    Q_OBJECT

public:
    explicit FakeViewModel(QObject *parent = nullptr);

    // ---- Recorded calls ----
    const std::vector<FakeViewModelCall> &calls() const { return calls_; }
    int callCount(const QString &name) const;
    // The names of the calls in order.
    QStringList callNames() const;
    void clearCalls() { calls_.clear(); }
    std::function<void(const FakeViewModelCall &)> onCall;

    // What webURL() answers (for every node); savedLocalScanPath() answers
    // `savedScanPath` ("/" unless set).
    std::optional<QUrl> nodeWebURL;
    QString savedScanPath = QStringLiteral("/");

    // ---- Setters of every property ----
    void setState(PaneState state);
    void setActiveProvider(ProviderPtr provider);
    void setSelectedNode(FileNodePtr node);
    void setProviders(ProviderList providers);
    void setBackendTypesPresentInRclone(QSet<QString> types);
    void setConfiguredRemoteNames(QSet<QString> names);
    void setSidebarRemoteReadyForUse(RemoteReadinessTable table);
    void setAccountRemovalError(std::optional<QString> value);
    void setWebConfigURL(std::optional<QUrl> value);
    void setIsGuidedConnectRunning(bool value);
    void setOauthBrowserURL(std::optional<QUrl> value);
    void setMainFlowSignInURL(std::optional<QUrl> value);
    void setAddAccountWebURL(std::optional<QUrl> value);
    void setAddAccountGuidedRunning(bool value);
    void setAddAccountError(std::optional<QString> value);
    void setAddAccountSignInURL(std::optional<QUrl> value);
    void setAddAccountPendingRemoteName(std::optional<QString> value);
    void setAddAccountPendingRcloneType(std::optional<QString> value);
    void setAddAccountPendingNativeKind(std::optional<NativeCredentialOnboardingKind> value);
    void setRemoteIDsLoading(QSet<QString> ids);
    void setPendingLocalDiskPickerRemoteID(std::optional<QString> value);
    // The four bound flags: these setters are also the interface's, and are
    // recorded as calls ("setShowWebConfigSheet" with "true"/"false") when a
    // view writes them.
    void setShowWebConfigSheet(bool value) override;
    void setIsPresentingAddAccount(bool value) override;
    void setShowFullDiskAccessAdvisory(bool value) override;
    void setShowLocalVolumePicker(bool value) override;

    // ---- TreeBrowserHost ----
    ProviderPtr activeProvider() const override { return activeProvider_; }
    void select(FileNodePtr node) override;
    std::optional<QUrl> webURL(const FileNode &node) const override;

    // ---- Published properties ----
    const PaneState &state() const override { return state_; }
    FileNodePtr selectedNode() const override { return selectedNode_; }
    const ProviderList &providers() const override { return providers_; }
    const QSet<QString> &backendTypesPresentInRclone() const override { return backendTypes_; }
    const QSet<QString> &configuredRemoteNames() const override { return configuredRemoteNames_; }
    const RemoteReadinessTable &sidebarRemoteReadyForUse() const override { return readiness_; }
    std::optional<QString> accountRemovalError() const override { return accountRemovalError_; }
    std::optional<QUrl> webConfigURL() const override { return webConfigURL_; }
    bool showWebConfigSheet() const override { return showWebConfigSheet_; }
    bool isGuidedConnectRunning() const override { return isGuidedConnectRunning_; }
    std::optional<QUrl> oauthBrowserURL() const override { return oauthBrowserURL_; }
    std::optional<QUrl> mainFlowSignInURL() const override { return mainFlowSignInURL_; }
    std::optional<QUrl> addAccountWebURL() const override { return addAccountWebURL_; }
    bool isPresentingAddAccount() const override { return isPresentingAddAccount_; }
    bool addAccountGuidedRunning() const override { return addAccountGuidedRunning_; }
    std::optional<QString> addAccountError() const override { return addAccountError_; }
    std::optional<QUrl> addAccountSignInURL() const override { return addAccountSignInURL_; }
    std::optional<QString> addAccountPendingRemoteName() const override { return addAccountPendingRemoteName_; }
    std::optional<QString> addAccountPendingRcloneType() const override { return addAccountPendingRcloneType_; }
    std::optional<NativeCredentialOnboardingKind> addAccountPendingNativeKind() const override
    {
        return addAccountPendingNativeKind_;
    }
    const QSet<QString> &remoteIDsLoading() const override { return remoteIDsLoading_; }
    bool showFullDiskAccessAdvisory() const override { return showFullDiskAccessAdvisory_; }
    bool showLocalVolumePicker() const override { return showLocalVolumePicker_; }
    std::optional<QString> pendingLocalDiskPickerRemoteID() const override { return pendingLocalDiskPickerRemoteID_; }

    // ---- Operations (recorded) ----
    QCoro::Task<> refreshProviders() override;
    void selectProvider(ProviderPtr provider) override;
    QString savedLocalScanPath(const QString &remoteID) override;
    void confirmLocalDiskScan(const QString &remoteID, const QString &scanPath) override;
    void cancelLocalDiskScanPicker() override;
    QCoro::Task<> cancelScan() override;
    void rescan() override;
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

private:
    void record(FakeViewModelCall call);

    std::vector<FakeViewModelCall> calls_;

    PaneState state_ = PaneIdle{};
    ProviderPtr activeProvider_;
    FileNodePtr selectedNode_;
    ProviderList providers_;
    QSet<QString> backendTypes_;
    QSet<QString> configuredRemoteNames_;
    RemoteReadinessTable readiness_;
    std::optional<QString> accountRemovalError_;
    std::optional<QUrl> webConfigURL_;
    bool showWebConfigSheet_ = false;
    bool isGuidedConnectRunning_ = false;
    std::optional<QUrl> oauthBrowserURL_;
    std::optional<QUrl> mainFlowSignInURL_;
    std::optional<QUrl> addAccountWebURL_;
    bool isPresentingAddAccount_ = false;
    bool addAccountGuidedRunning_ = false;
    std::optional<QString> addAccountError_;
    std::optional<QUrl> addAccountSignInURL_;
    std::optional<QString> addAccountPendingRemoteName_;
    std::optional<QString> addAccountPendingRcloneType_;
    std::optional<NativeCredentialOnboardingKind> addAccountPendingNativeKind_;
    QSet<QString> remoteIDsLoading_;
    bool showFullDiskAccessAdvisory_ = false;
    bool showLocalVolumePicker_ = false;
    std::optional<QString> pendingLocalDiskPickerRemoteID_;
};

} // namespace mt::test
