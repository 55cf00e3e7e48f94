/*
 * Builds all its widgets once, then only changes their text, visibility and enabled state. The
 * constructor, setInfo and three view model signals lead to sync, which gathers the inputs, passes
 * them to rules and applies the result. rules touches no widget or view model, so the choices can
 * be checked with plain values. sync also stores the active account in provider_, which the
 * Reconnect button acts on.
 */
#include "ContentView/ErrorView.h"

#include "kit/ButtonStyle.h"
#include "kit/PlatformServices.h"
#include "kit/Spinner.h"
#include "kit/SymbolView.h"
#include "kit/WrappingLabel.h"
#include "platform/DetachedTask.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QLabel>
#include <QPushButton>

namespace mt {

ErrorView::Shown ErrorView::rules(const Inputs &in)
{
    Shown s;
    // With no active account the title is the one about an account, as only a present type can
    // equal "local".
    s.title = in.activeRcloneType && *in.activeRcloneType == QLatin1String("local")
                  ? tr("Couldn’t scan this disk")
                  : tr("Couldn’t load this account");
    // The next two flags build on this one, so without an active account neither button shows,
    // even if the error allows reconnecting. With an account, canReconnect, a running connect and
    // a sign-in address, Reconnect is visible but disabled, and the sign-in button and spinner
    // show.
    s.reconnect = in.info.canReconnect && in.activeRcloneType.has_value();
    s.reconnectEnabled = s.reconnect && !in.isGuidedConnectRunning;
    s.openSignInAgain = s.reconnect && in.hasSignInURL;
    s.spinner = in.isGuidedConnectRunning;
    return s;
}

ErrorView::ErrorView(ScannerViewModelInterface *vm, PlatformServices *services, ScanErrorInfo info, QWidget *parent)
    : PaneStateFrame(parent), vm_(vm), services_(services), info_(std::move(info))
{
    addCentred(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 48, Palette::Role::Orange, this));
    title_ = plainLabel(QString(), TextStyle::Title2, Palette::Role::Primary, this);
    addCentred(title_);
    // Server and rclone text: shown as its characters, never as markup.
    message_ = new WrappingLabel(QString(), 420, this);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    TextStyle::apply(message_, TextStyle::Callout);
    Palette::setForeground(message_, Palette::Role::Secondary);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addCentred(message_);

    reconnect_ = makeButton(tr("Reconnect account"), ButtonStyle::Prominent, this,
                            QStringLiteral("arrow.triangle.2.circlepath"));
    connect(reconnect_, &QPushButton::clicked, this, &ErrorView::reconnectClicked);
    addCentred(reconnect_);
    openSignIn_ = makeButton(tr("Open sign-in page again"), ButtonStyle::Bordered, this);
    connect(openSignIn_, &QPushButton::clicked, this, &ErrorView::openSignInClicked);
    addCentred(openSignIn_);
    spinner_ = new Spinner(Spinner::Regular, this);
    addCentred(spinner_, 4);

    connect(vm_, &ScannerViewModelInterface::activeProviderChanged, this, &ErrorView::sync);
    connect(vm_, &ScannerViewModelInterface::isGuidedConnectRunningChanged, this, &ErrorView::sync);
    connect(vm_, &ScannerViewModelInterface::mainFlowSignInURLChanged, this, &ErrorView::sync);
    sync();
}

void ErrorView::setInfo(ScanErrorInfo info)
{
    info_ = std::move(info);
    sync();
}

void ErrorView::sync()
{
    // The shared pointer keeps the account alive until the next sync, so a click acts on the
    // account the title was chosen for.
    provider_ = vm_->activeProvider();
    // The empty optional lets rules tell "no account" from an account of some type.
    Inputs in{info_, provider_ ? std::optional<QString>(provider_->rcloneType()) : std::nullopt,
              vm_->isGuidedConnectRunning(), vm_->mainFlowSignInURL().has_value()};
    const Shown s = rules(in);
    title_->setText(s.title);
    // Most signals that lead here leave the message alone, so it is set only when it differs. The
    // layout is then told that the wrapped text may need another height.
    if (message_->text() != info_.message) {
        message_->setText(info_.message);
        message_->updateGeometry();
    }
    reconnect_->setVisible(s.reconnect);
    reconnect_->setEnabled(s.reconnectEnabled);
    openSignIn_->setVisible(s.openSignInAgain);
    spinner_->setVisible(s.spinner);
}

void ErrorView::reconnectClicked()
{
    // The button is hidden without an account, but a click() from code would still arrive here.
    if (!provider_)
        return;
    // The flow may replace this view before it returns: nothing of `this` is
    // touched after the call.
    mt::detach(vm_->beginReconnect(provider_), "reconnect account");
}

void ErrorView::openSignInClicked()
{
    // Read again at the press: the address may have gone meanwhile.
    if (const std::optional<QUrl> url = vm_->mainFlowSignInURL())
        services_->openUrl(*url);
}

} // namespace mt
