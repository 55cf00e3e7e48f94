/*
 * Shows one account's setup pane and keeps it in step with two sources: the resolver's state,
 * which picks the panel, and the view model's connect properties, which drive the browser panel
 * and the web configuration sheet. Both sources end in sync, which asks the slot for the panel
 * that belongs to a key and then refreshes the parts that change. The make functions store
 * pointers to those parts in members that both panels share, so a panel has to be built before it
 * is refreshed. Clicks go on to the view model or the platform services.
 */
#include "ContentView/NeedsSetupView.h"

#include "ContentView/NeedsSetupViewResolver.h"
#include "ContentView/OnboardingWidgets.h"
#include "kit/SymbolView.h"
#include "ContentView/WebConfigSheet.h"
#include "forms/NativeCredentialFormFactory.h"
#include "kit/BranchSlot.h"
#include "kit/ButtonStyle.h"
#include "kit/FlagBoundDialog.h"
#include "kit/PlatformServices.h"
#include "kit/Spinner.h"
#include "platform/DetachedTask.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mt {

using namespace NeedsSetupViewRules;

namespace {

// Long account names wrap within this width instead of pushing the pane wider.
constexpr int kTitleWidth = 560;

// Names the form by kind, S3 variant and remote, so a change in any of them gives a new key and a
// fresh form. Kind value 2, variant value 0 and remote "work" give "native:2:0:work". The remote
// ID is appended after the arg calls, so a percent sign in it is not taken for a placeholder.
QString nativeKey(const NativeCredentialOnboardingKind &kind, const QString &remoteID)
{
    return QStringLiteral("native:%1:%2:").arg(int(kind.kind())).arg(int(kind.s3Variant())) + remoteID;
}

} // namespace

// The view model and services pointers are kept for later clicks, so both must outlive the pane.
// The slot, the resolver and the sheet are made before anything can call sync, which dereferences
// all three.
NeedsSetupView::NeedsSetupView(ProviderPtr provider, ScannerViewModelInterface *vm, PlatformServices *services,
                               QWidget *parent)
    : QWidget(parent), m_provider(std::move(provider)), m_vm(vm), m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new BranchSlot(this);
    layout->addWidget(m_content);

    m_resolver = new NeedsSetupViewResolver(this);
    connect(m_resolver, &NeedsSetupViewResolver::stateChanged, this, &NeedsSetupView::sync);

    // The sheet hangs on both panels, not on the spinner: while the way is
    // still being resolved it stays away even if the flag is up.
    m_webConfigSheet = new FlagBoundDialog(
        this, [this] { return attachesWebConfigSheet(m_resolver->state()) && m_vm->showWebConfigSheet(); },
        [vm](bool value) { vm->setShowWebConfigSheet(value); },
        [this](QWidget *parent) -> QDialog * { return new WebConfigSheet(m_provider, m_vm, m_services, parent); });

    // These four signals match the four properties that BrowserInputs copies. A property added
    // there needs its signal here, or the panel keeps showing the old value.
    for (auto signal : {&ScannerViewModelInterface::isGuidedConnectRunningChanged,
                        &ScannerViewModelInterface::showWebConfigSheetChanged,
                        &ScannerViewModelInterface::mainFlowSignInURLChanged,
                        &ScannerViewModelInterface::webConfigURLChanged})
        connect(vm, signal, this, &NeedsSetupView::sync);

    // The resolver begins as pending, so setting pending again signals nothing; the explicit sync
    // is what puts up the first content.
    m_resolver->resolve(m_provider->remoteID(), m_provider->rcloneType());
    sync();
}

// The account is stored first because resolve can signal a change at once, and sync then reads
// m_provider. For an unchanged remote ID resolve returns early, and the sync here still brings a
// new display name into the title.
void NeedsSetupView::setProvider(ProviderPtr provider)
{
    m_provider = std::move(provider);
    m_resolver->resolve(m_provider->remoteID(), m_provider->rcloneType());
    sync();
}

QWidget *NeedsSetupView::contentView() const
{
    return m_content->current();
}

// Can run any number of times: while the key stays the same the slot keeps the panel, with what
// was typed into it, and only texts and visibility are set again.
void NeedsSetupView::sync()
{
    const OnboardingResolve &resolve = m_resolver->state();
    m_shown = content(resolve);
    switch (m_shown) {
    case Content::Loading:
        m_content->ensure(QStringLiteral("loading"), [this](QWidget *parent) { return makeLoading(parent); });
        break;
    case Content::NativeForm: {
        // NativeForm comes only from the native way, the one that carries a kind, so the optional
        // is filled here. The maker captures this local copy by reference and may run only within
        // the ensure call.
        const NativeCredentialOnboardingKind kind = *resolve.kind();
        m_content->ensure(nativeKey(kind, m_provider->remoteID()),
                          [&](QWidget *parent) { return makeNativePanel(parent, kind); });
        // Matters when the panel was kept, as its label may still hold the old name. A newly built
        // panel has already put its own label into m_title, so deleting the replaced panel later
        // does not clear the pointer.
        if (m_title)
            m_title->setText(m_provider->displayName());
        break;
    }
    case Content::BrowserSignIn:
        // The key holds no remote ID because nothing in this panel is tied to one: the texts are
        // set on each sync, and the buttons read the account when pressed.
        m_content->ensure(QStringLiteral("browser"), [this](QWidget *parent) { return makeBrowserPanel(parent); });
        // A new panel starts with empty labels and no button hidden, so the refresh has to follow
        // at once.
        syncBrowserPanel();
        break;
    }
    m_webConfigSheet->sync();
}

void NeedsSetupView::syncBrowserPanel()
{
    // One snapshot feeds caption, buttons and spinner, so they agree. With a sign-in address, no
    // connect running and the sheet down, all four buttons show under the invitation; once a
    // connect starts they go and the spinner comes.
    const BrowserInputs in = BrowserInputs::from(*m_vm);
    const BrowserButtons buttons = browserButtons(in);
    m_title->setText(browserTitle(m_provider->displayName()));
    m_caption->setText(browserCaption(in));
    m_signIn->setVisible(buttons.signIn);
    m_openSignInAgain->setVisible(buttons.openSignInAgain);
    m_openFullConfig->setVisible(buttons.openFullConfig);
    m_doneStartScanning->setVisible(buttons.doneStartScanning);
    m_connectSpinner->setVisible(showsConnectSpinner(in));
}

QWidget *NeedsSetupView::makeLoading(QWidget *parent)
{
    // The 0 sets no width limit of its own, so the waiting view falls back to its default of 420.
    QWidget *view = OnboardingWidgets::waitingView(QStringLiteral("Loading\u2026"), TextStyle::Body, 8, 0, parent);
    view->setObjectName(QStringLiteral("needsSetupLoading"));
    return view;
}

QWidget *NeedsSetupView::makeNativePanel(QWidget *parent, const NativeCredentialOnboardingKind &kind)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("needsSetupNativePanel"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The panel follows the viewport's width, which lets the column centre its parts; a panel
    // taller than the viewport scrolls.
    scroll->setWidgetResizable(true);
    auto *panel = new QWidget(scroll);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->addWidget(new SymbolView(QStringLiteral("cloud.fill"), 56, Palette::Role::Secondary, panel), 0,
                      Qt::AlignHCenter);
    m_title = OnboardingWidgets::text(m_provider->displayName(), TextStyle::Title2, panel, Palette::Role::Primary,
                                      OnboardingWidgets::Wraps | OnboardingWidgets::Centred, kTitleWidth);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(OnboardingWidgets::text(nativeCaption(kind), TextStyle::Callout, panel,
                                              Palette::Role::Secondary,
                                              OnboardingWidgets::Wraps | OnboardingWidgets::Centred, 480),
                      0, Qt::AlignHCenter);
    // The form receives the remote ID once, when it is built. That is why nativeKey contains the
    // ID: another remote must not inherit this form.
    column->addWidget(createNativeCredentialForm(kind, NativeCredentialFormPresentation::NeedsSetup,
                                                 m_provider->remoteID(), m_vm, m_services, panel),
                      0, Qt::AlignHCenter);
    auto *website = makeButton(QStringLiteral("Open full configuration website (advanced)\u2026"),
                               ButtonStyle::Borderless, panel, QString(), ControlSize::Small);
    website->setObjectName(QStringLiteral("openFullConfigurationWebsite"));
    connect(website, &QPushButton::clicked, this,
            [this] { detach(m_vm->openFullWebConfigOnly(m_provider), "opening the configuration website"); });
    column->addWidget(website, 0, Qt::AlignHCenter);
    // Takes the spare height, which keeps the form at the top of a tall pane.
    column->addStretch(1);
    scroll->setWidget(panel);
    return scroll;
}

QWidget *NeedsSetupView::makeBrowserPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("needsSetupBrowserPanel"));
    // Two layers in one cell: the content, and over it the connect spinner.
    auto *overlay = new QGridLayout(panel);
    overlay->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget(panel);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(24);
    column->addStretch(1);
    column->addWidget(new SymbolView(QStringLiteral("cloud.slash.fill"), 64, Palette::Role::Secondary,
                                                content),
                      0, Qt::AlignHCenter);
    m_title = OnboardingWidgets::text(QString(), TextStyle::Title2, content, Palette::Role::Primary,
                                      OnboardingWidgets::Wraps | OnboardingWidgets::Centred, kTitleWidth);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_caption = OnboardingWidgets::text(QString(), TextStyle::Callout, content, Palette::Role::Secondary,
                                        OnboardingWidgets::Wraps | OnboardingWidgets::Centred, 420);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);

    m_signIn = makeButton(QStringLiteral("Sign in in browser\u2026"), ButtonStyle::Prominent, content,
                          QStringLiteral("person.badge.key"));
    m_openSignInAgain = makeButton(QStringLiteral("Open sign-in page again"), ButtonStyle::Bordered, content);
    m_openFullConfig = makeButton(QStringLiteral("Open full configuration website\u2026"), ButtonStyle::Borderless,
                                  content, QString(), ControlSize::Small);
    m_doneStartScanning = makeButton(QStringLiteral("Done \u2014 start scanning"), ButtonStyle::Bordered, content);
    // Hidden buttons take no room in the column, so the remaining ones close up.
    for (QPushButton *b : {m_signIn.data(), m_openSignInAgain.data(), m_openFullConfig.data(),
                           m_doneStartScanning.data()})
        column->addWidget(b, 0, Qt::AlignHCenter);
    column->addStretch(1);
    overlay->addWidget(content, 0, 0);

    // Below the middle of the pane: 200 above a spinner 1.2 times the regular size.
    auto *spinnerLayer = new QWidget(panel);
    spinnerLayer->setObjectName(QStringLiteral("needsSetupConnectSpinner"));
    // While shown, the layer covers the whole cell, so it lets mouse events through to the content
    // below.
    spinnerLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinnerColumn = new QVBoxLayout(spinnerLayer);
    // The two stretches share what is left, which puts the spinner's centre 100 below the middle.
    // Margins aside, a pane 800 high with a spinner of 40 leaves 560, so 280 on each side; the
    // spinner starts at 280 + 200 = 480 and its centre is at 500.
    spinnerColumn->addStretch(1);
    spinnerColumn->addSpacing(200);
    auto *spinner = new Spinner(Spinner::Regular, spinnerLayer);
    spinner->setDiameter(int(Spinner::Regular) * 1.2);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(1);
    overlay->addWidget(spinnerLayer, 0, 0);
    m_connectSpinner = spinnerLayer;

    // Each button reads the account when pressed and leaves the outcome to the
    // view model; nothing of the pane is touched after the call.
    ScannerViewModelInterface *vm = m_vm;
    PlatformServices *services = m_services;
    connect(m_signIn, &QPushButton::clicked, this,
            [this, vm] { detach(vm->beginGuidedConnect(m_provider), "starting a guided connect"); });
    connect(m_openSignInAgain, &QPushButton::clicked, this, [vm, services] {
        // The address is read at the press, not when the button was shown; if it has gone since,
        // the click does nothing.
        if (const std::optional<QUrl> url = vm->mainFlowSignInURL())
            services->openUrl(*url);
    });
    connect(m_openFullConfig, &QPushButton::clicked, this,
            [this, vm] { detach(vm->openFullWebConfigOnly(m_provider), "opening the configuration website"); });
    connect(m_doneStartScanning, &QPushButton::clicked, this, [this, vm] {
        // The local copy holds the account for the whole call, even if finishing the setup leads
        // to setProvider replacing m_provider.
        const ProviderPtr provider = m_provider;
        vm->finishSetup(provider);
    });
    return panel;
}

} // namespace mt
