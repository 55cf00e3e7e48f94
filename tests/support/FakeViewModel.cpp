/*
 * Stands in for the view model with no logic behind it. Property setters store a value and signal
 * the change, which lets a test put a view into any state; operations only go into a call log and
 * leave that state alone. A test that wants an operation to have an effect produces it with the
 * setters, afterwards or from the onCall hook, which runs inside the call.
 */
#include "support/FakeViewModel.h"

#include "tree/FileNode.h"

namespace mt::test {

namespace {

// Sets `member` and emits `signal` only when the value changed.
template <typename T, typename Signal>
void assign(FakeViewModel *vm, T &member, T value, Signal signal)
{
    // Equality is that of the type: sets compare by content, pointers by the object they point to.
    // For optional text, nullopt and "" are different values, so going from one to the other does
    // signal.
    if (member == value)
        return;
    // Stored before the signal, so a slot that reads the property back gets the new value.
    member = std::move(value);
    emit(vm->*signal)();
}

// The log keeps plain arguments as text, so tests compare a recorded flag with "true" or "false".
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

FakeViewModel::FakeViewModel(QObject *parent) : ScannerViewModelInterface(parent) {}

// Names match exactly. A misspelt name gives 0, which looks the same as a call that was never
// made, so take care when expecting 0.
int FakeViewModel::callCount(const QString &name) const
{
    int n = 0;
    for (const FakeViewModelCall &c : calls_)
        n += c.name == name;
    return n;
}

// In the order of the calls, repeats included, for tests that check a sequence.
QStringList FakeViewModel::callNames() const
{
    QStringList names;
    for (const FakeViewModelCall &c : calls_)
        names << c.name;
    return names;
}

// An entry holds the name, the provider, the node and the text arguments, in that order; callers
// leave unused ones empty.
void FakeViewModel::record(FakeViewModelCall call)
{
    // Logged before the hook runs, so callCount() inside the hook already includes this call. The
    // hook gets the local copy because it may trigger further calls, and a growing list could move
    // its elements.
    calls_.push_back(call);
    if (onCall)
        onCall(call);
}

// ---- Setters ---------------------------------------------------------------

void FakeViewModel::setState(PaneState state)
{
    // The one setter without a comparison: it signals even when the state is the same, so a test
    // can use it to force an update.
    state_ = std::move(state);
    emit stateChanged();
}

// Neither this setter nor the others up to setPendingLocalDiskPickerRemoteID() is logged, so
// preparing a state leaves the call log as it was.
void FakeViewModel::setActiveProvider(ProviderPtr provider)
{
    assign(this, activeProvider_, std::move(provider), &FakeViewModel::activeProviderChanged);
}

void FakeViewModel::setSelectedNode(FileNodePtr node)
{
    assign(this, selectedNode_, std::move(node), &FakeViewModel::selectedNodeChanged);
}

void FakeViewModel::setProviders(ProviderList providers)
{
    assign(this, providers_, std::move(providers), &FakeViewModel::providersChanged);
}

void FakeViewModel::setBackendTypesPresentInRclone(QSet<QString> types)
{
    assign(this, backendTypes_, std::move(types), &FakeViewModel::backendTypesPresentInRcloneChanged);
}

void FakeViewModel::setConfiguredRemoteNames(QSet<QString> names)
{
    assign(this, configuredRemoteNames_, std::move(names), &FakeViewModel::configuredRemoteNamesChanged);
}

void FakeViewModel::setSidebarRemoteReadyForUse(RemoteReadinessTable table)
{
    assign(this, readiness_, std::move(table), &FakeViewModel::sidebarRemoteReadyForUseChanged);
}

void FakeViewModel::setAccountRemovalError(std::optional<QString> value)
{
    assign(this, accountRemovalError_, std::move(value), &FakeViewModel::accountRemovalErrorChanged);
}

void FakeViewModel::setWebConfigURL(std::optional<QUrl> value)
{
    assign(this, webConfigURL_, std::move(value), &FakeViewModel::webConfigURLChanged);
}

void FakeViewModel::setIsGuidedConnectRunning(bool value)
{
    assign(this, isGuidedConnectRunning_, value, &FakeViewModel::isGuidedConnectRunningChanged);
}

// The value stays until the test changes it. Setting the same URL twice signals once; to announce
// it again, set nullopt in between.
void FakeViewModel::setOauthBrowserURL(std::optional<QUrl> value)
{
    assign(this, oauthBrowserURL_, std::move(value), &FakeViewModel::oauthBrowserURLChanged);
}

void FakeViewModel::setMainFlowSignInURL(std::optional<QUrl> value)
{
    assign(this, mainFlowSignInURL_, std::move(value), &FakeViewModel::mainFlowSignInURLChanged);
}

void FakeViewModel::setAddAccountWebURL(std::optional<QUrl> value)
{
    assign(this, addAccountWebURL_, std::move(value), &FakeViewModel::addAccountWebURLChanged);
}

void FakeViewModel::setAddAccountGuidedRunning(bool value)
{
    assign(this, addAccountGuidedRunning_, value, &FakeViewModel::addAccountGuidedRunningChanged);
}

void FakeViewModel::setAddAccountError(std::optional<QString> value)
{
    assign(this, addAccountError_, std::move(value), &FakeViewModel::addAccountErrorChanged);
}

void FakeViewModel::setAddAccountSignInURL(std::optional<QUrl> value)
{
    assign(this, addAccountSignInURL_, std::move(value), &FakeViewModel::addAccountSignInURLChanged);
}

void FakeViewModel::setAddAccountPendingRemoteName(std::optional<QString> value)
{
    assign(this, addAccountPendingRemoteName_, std::move(value), &FakeViewModel::addAccountPendingRemoteNameChanged);
}

void FakeViewModel::setAddAccountPendingRcloneType(std::optional<QString> value)
{
    assign(this, addAccountPendingRcloneType_, std::move(value), &FakeViewModel::addAccountPendingRcloneTypeChanged);
}

void FakeViewModel::setAddAccountPendingNativeKind(std::optional<NativeCredentialOnboardingKind> value)
{
    assign(this, addAccountPendingNativeKind_, std::move(value), &FakeViewModel::addAccountPendingNativeKindChanged);
}

void FakeViewModel::setRemoteIDsLoading(QSet<QString> ids)
{
    assign(this, remoteIDsLoading_, std::move(ids), &FakeViewModel::remoteIDsLoadingChanged);
}

void FakeViewModel::setPendingLocalDiskPickerRemoteID(std::optional<QString> value)
{
    assign(this, pendingLocalDiskPickerRemoteID_, std::move(value),
           &FakeViewModel::pendingLocalDiskPickerRemoteIDChanged);
}

void FakeViewModel::setShowWebConfigSheet(bool value)
{
    // This and the next three flag setters are logged as well, and before the comparison: setting
    // true twice from false gives two calls but one signal. The onCall hook still sees the old
    // value.
    record({QStringLiteral("setShowWebConfigSheet"), {}, {}, {boolText(value)}});
    assign(this, showWebConfigSheet_, value, &FakeViewModel::showWebConfigSheetChanged);
}

void FakeViewModel::setIsPresentingAddAccount(bool value)
{
    record({QStringLiteral("setIsPresentingAddAccount"), {}, {}, {boolText(value)}});
    assign(this, isPresentingAddAccount_, value, &FakeViewModel::isPresentingAddAccountChanged);
}

void FakeViewModel::setShowFullDiskAccessAdvisory(bool value)
{
    record({QStringLiteral("setShowFullDiskAccessAdvisory"), {}, {}, {boolText(value)}});
    assign(this, showFullDiskAccessAdvisory_, value, &FakeViewModel::showFullDiskAccessAdvisoryChanged);
}

void FakeViewModel::setShowLocalVolumePicker(bool value)
{
    record({QStringLiteral("setShowLocalVolumePicker"), {}, {}, {boolText(value)}});
    assign(this, showLocalVolumePicker_, value, &FakeViewModel::showLocalVolumePickerChanged);
}

// ---- TreeBrowserHost ---------------------------------------------------------

void FakeViewModel::select(FileNodePtr node)
{
    // Logged first, so a selection that is ignored below still shows up in the calls.
    record({QStringLiteral("select"), {}, node, {}});
    // The same ID counts as the same selection, even for another node object; the old object is
    // kept and nothing is signalled. A null node goes on and clears the selection.
    if (selectedNode_ && node && selectedNode_->id() == node->id())
        return;
    setSelectedNode(std::move(node));
}

std::optional<QUrl> FakeViewModel::webURL(const FileNode &) const
{
    // One answer for every node, and the question is not logged.
    return nodeWebURL;
}

// ---- Operations --------------------------------------------------------------

QCoro::Task<> FakeViewModel::refreshProviders()
{
    // A QCoro task runs at once up to its first suspension. The call is therefore logged even if
    // the caller never awaits the task, and the task is already finished when it is returned.
    record({QStringLiteral("refreshProviders"), {}, {}, {}});
    co_return;
}

void FakeViewModel::selectProvider(ProviderPtr provider)
{
    // Does not make the provider active; a test that needs this calls setActiveProvider().
    record({QStringLiteral("selectProvider"), provider, {}, {}});
}

QString FakeViewModel::savedLocalScanPath(const QString &remoteID)
{
    // The same saved path is returned for every remote ID; the log tells which one was asked for.
    record({QStringLiteral("savedLocalScanPath"), {}, {}, {remoteID}});
    return savedScanPath;
}

void FakeViewModel::confirmLocalDiskScan(const QString &remoteID, const QString &scanPath)
{
    // The arguments are logged as the remote ID, then the path. The pending picker ID is not
    // cleared.
    record({QStringLiteral("confirmLocalDiskScan"), {}, {}, {remoteID, scanPath}});
}

void FakeViewModel::cancelLocalDiskScanPicker()
{
    record({QStringLiteral("cancelLocalDiskScanPicker"), {}, {}, {}});
}

QCoro::Task<> FakeViewModel::cancelScan()
{
    // No scan stops here, since none runs: the pane keeps its state until setState().
    record({QStringLiteral("cancelScan"), {}, {}, {}});
    co_return;
}

void FakeViewModel::rescan()
{
    record({QStringLiteral("rescan"), {}, {}, {}});
}

QCoro::Task<> FakeViewModel::removeAccount(ProviderPtr provider)
{
    // The account stays in the provider list. A test plays out success with setProviders() or
    // failure with setAccountRemovalError().
    record({QStringLiteral("removeAccount"), provider, {}, {}});
    co_return;
}

void FakeViewModel::dismissAccountRemovalError()
{
    // The error stays set, so a view bound to it goes on showing it until the test sets nullopt.
    record({QStringLiteral("dismissAccountRemovalError"), {}, {}, {}});
}

QCoro::Task<> FakeViewModel::beginAddAnotherAccount(ProviderPtr basedOn)
{
    record({QStringLiteral("beginAddAnotherAccount"), basedOn, {}, {}});
    co_return;
}

void FakeViewModel::beginAddAccount()
{
    // Does not open the dialog: the flag behind setIsPresentingAddAccount() is left as it is.
    record({QStringLiteral("beginAddAccount"), {}, {}, {}});
}

QCoro::Task<> FakeViewModel::addAccountPickService(CloudServiceDefinition service)
{
    // Of the service only its default remote name is kept, so two services that share one look
    // alike in the log.
    record({QStringLiteral("addAccountPickService"), {}, {}, {service.defaultRemoteName}});
    co_return;
}

QCoro::Task<> FakeViewModel::retryAddAccountOAuthFlow()
{
    record({QStringLiteral("retryAddAccountOAuthFlow"), {}, {}, {}});
    co_return;
}

void FakeViewModel::openAddAccountAdvancedWebUI()
{
    record({QStringLiteral("openAddAccountAdvancedWebUI"), {}, {}, {}});
}

void FakeViewModel::completeAddAccount()
{
    // The pending name, type and kind are not reset, so a view still sees them afterwards.
    record({QStringLiteral("completeAddAccount"), {}, {}, {}});
}

void FakeViewModel::cancelAddAccount()
{
    record({QStringLiteral("cancelAddAccount"), {}, {}, {}});
}

void FakeViewModel::completeNativeAddAccount(const QString &remoteName)
{
    // The remote name goes into the text arguments, since there is no provider object to log.
    record({QStringLiteral("completeNativeAddAccount"), {}, {}, {remoteName}});
}

void FakeViewModel::acknowledgeOAuthBrowserOpened()
{
    // The browser URL is not cleared by this.
    record({QStringLiteral("acknowledgeOAuthBrowserOpened"), {}, {}, {}});
}

QCoro::Task<> FakeViewModel::openFullWebConfigOnly(ProviderPtr provider)
{
    record({QStringLiteral("openFullWebConfigOnly"), provider, {}, {}});
    co_return;
}

void FakeViewModel::presentEmbeddedWebConfigPanel(ProviderPtr provider)
{
    record({QStringLiteral("presentEmbeddedWebConfigPanel"), provider, {}, {}});
}

QCoro::Task<> FakeViewModel::beginGuidedConnect(ProviderPtr provider)
{
    // The running flag does not change; use setIsGuidedConnectRunning() to show progress.
    record({QStringLiteral("beginGuidedConnect"), provider, {}, {}});
    co_return;
}

QCoro::Task<> FakeViewModel::beginReconnect(ProviderPtr provider)
{
    record({QStringLiteral("beginReconnect"), provider, {}, {}});
    co_return;
}

void FakeViewModel::finishSetup(ProviderPtr provider)
{
    record({QStringLiteral("finishSetup"), provider, {}, {}});
}

void FakeViewModel::cancelSetup(ProviderPtr provider)
{
    // Logged under its own name, so a test can tell cancelling from finishing although both take
    // only the provider.
    record({QStringLiteral("cancelSetup"), provider, {}, {}});
}

} // namespace mt::test
