/*
 * Draws the add-account dialog and keeps it in step with the view model. The constructor builds
 * the header, a slot for the changing content and the error box once, then connects the view
 * model's change signals to sync(). Each sync() takes one snapshot of the properties, asks the
 * rules what it calls for, and fills, shows or hides the standing widgets; only the slot's content
 * is built on demand. Clicks travel the other way: they call the view model and touch no widget
 * here, so their visible effect arrives through those signals.
 */
#include "ContentView/AddAccountSheet.h"

#include "ContentView/OnboardingWidgets.h"
#include "kit/SymbolView.h"
#include "ContentView/RcloneLocalConfigBrowserGate.h"
#include "ProviderLogo/CloudProviderLogo.h"
#include "forms/NativeCredentialFormFactory.h"
#include "kit/BranchSlot.h"
#include "kit/ButtonStyle.h"
#include "kit/PlatformServices.h"
#include "platform/DetachedTask.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace mt {

using namespace AddAccountSheetRules;

namespace {

// The box behind the flow's error: system orange at 12 % in a rounded rectangle.
class ErrorBoxFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Replaces QFrame's own painting without calling it, so the tint is the whole background and
    // the child widgets draw on top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Palette::orange();
        fill.setAlphaF(0.12);
        // Without this the painter's default pen would outline the box.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// One service of the catalogue: a chrome-less button whose whole row is the
// hit area, highlighted under the pointer.
class ServiceRow : public QAbstractButton {
public:
    ServiceRow(const CloudServiceDefinition &service, QWidget *parent) : QAbstractButton(parent)
    {
        // Named after the default remote name, so one row can be found among its siblings.
        setObjectName(QStringLiteral("service:") + service.defaultRemoteName);
        setText(service.displayName);
        setAccessibleName(service.displayName);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() looks at
        // underMouse() only while painting, so the highlight would otherwise lag behind.
        setAttribute(Qt::WA_Hover);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(12);
        // The logo's provider is a placeholder made for this row and used for nothing else.
        auto *logo = new CloudProviderLogo(CloudServiceCatalog::adapter(service.defaultRemoteName, service.rcloneType,
                                                                        service.displayName, std::nullopt, true),
                                           28, this);
        auto *name = OnboardingWidgets::text(service.displayName, TextStyle::Body, this);
        auto *chevron = new SymbolView(QStringLiteral("chevron.right"), TextStyle::pixelSize(TextStyle::Caption),
                                                Palette::Role::Tertiary, this);
        // Mouse events pass through the children to the button, so a press on the logo or the name
        // counts as a press on the row. The casts give the braced list the single element type it
        // needs.
        for (QWidget *child : {static_cast<QWidget *>(logo), static_cast<QWidget *>(name), static_cast<QWidget *>(chevron)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(logo, 0, Qt::AlignVCenter);
        layout->addWidget(name, 0, Qt::AlignVCenter);
        // Takes up the spare width and so pushes the chevron to the trailing edge.
        layout->addStretch(1);
        layout->addWidget(chevron, 0, Qt::AlignVCenter);
    }

    // Relies on the layout the constructor installs.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Keyboard focus counts like hover, so the row that would react to a key press can be
        // seen. In the plain state nothing is painted and the background behind the row shows
        // through.
        if (!underMouse() && !isDown() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::separator(palette()));
        // Inset by 2 at each side and by nothing above or below: a row 400 wide gets a highlight
        // 396 wide, from x = 2 to x = 398.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 0, -2, 0), 6, 6);
    }
};

int defaultSpacing(const QWidget *widget)
{
    return widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
}

// Identifies one form for the content slot: equal keys mean the same form stays. Kind 0 with
// variant 1 and the name "work" gives "form:0:1:work". The free text comes last, after two plain
// integers, so a colon inside a name cannot make two different forms share a key.
QString formKey(const NativeCredentialOnboardingKind &kind, const QString &remoteName)
{
    return QStringLiteral("form:%1:%2:").arg(int(kind.kind())).arg(int(kind.s3Variant())) + remoteName;
}

} // namespace

// Keeps both pointers without owning them. They are used unchecked by sync() and by the click
// handlers, so they must be non-null and outlive the sheet.
AddAccountSheet::AddAccountSheet(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
    : QDialog(parent), m_vm(vm), m_services(services)
{
    setWindowTitle(QStringLiteral("Add cloud account"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: title and subtitle, then the buttons of the flow's state.
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonStyle::Bordered);
    m_done = makeButton(QStringLiteral("Done"), ButtonStyle::Prominent);
    m_close = makeButton(QStringLiteral("Close"), ButtonStyle::Bordered);
    // All three buttons stay in the header for the sheet's whole life and sync() merely toggles
    // them, so their connections are made once. The subtitle starts empty and gets its text from
    // the first sync().
    const auto header = OnboardingWidgets::sheetHeader(QStringLiteral("Add cloud account"), QString(), 4,
                                                       {m_cancel, m_done, m_close}, Qt::AlignTop, this);
    m_subtitle = header.subtitle;
    layout->addWidget(header.widget);
    layout->addWidget(OnboardingWidgets::divider(this));

    m_content = new BranchSlot(this);
    // The stretch gives spare height to the content; the header and the error box keep their own.
    layout->addWidget(m_content, 1);

    // The error box, under whatever content shows.
    m_errorBox = new ErrorBoxFrame(this);
    m_errorBox->setObjectName(QStringLiteral("addAccountErrorBox"));
    auto *box = new QVBoxLayout(m_errorBox);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                                                TextStyle::pixelSize(TextStyle::Headline), Palette::Role::Orange,
                                                m_errorBox));
    m_errorTitle = OnboardingWidgets::text(QString(), TextStyle::Headline, m_errorBox, Palette::Role::Orange);
    titleRow->addWidget(m_errorTitle, 1);
    box->addLayout(titleRow);
    m_errorMessage = OnboardingWidgets::text(QString(), TextStyle::Callout, m_errorBox, Palette::Role::Secondary,
                                           OnboardingWidgets::Wraps);
    // Lets the user select the message and copy it elsewhere.
    m_errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_errorMessage);
    auto *errorButtons = new QHBoxLayout;
    errorButtons->setSpacing(12);
    m_openSignInAgain = makeButton(QStringLiteral("Open sign-in page again"), ButtonStyle::Prominent, m_errorBox);
    m_tryAgain = makeButton(QStringLiteral("Try signing in again"), ButtonStyle::Bordered, m_errorBox);
    errorButtons->addWidget(m_openSignInAgain);
    errorButtons->addWidget(m_tryAgain);
    errorButtons->addStretch(1);
    box->addLayout(errorButtons);
    // A layout of its own puts these margins outside the tinted frame, whereas the 14 pixels set
    // on the box's layout lie inside the tint.
    auto *boxPlace = new QHBoxLayout;
    const int side = defaultSpacing(this);
    boxPlace->setContentsMargins(side, 0, side, 10);
    boxPlace->addWidget(m_errorBox);
    layout->addLayout(boxPlace);

    // Every control forwards to one operation; after it, the sheet may
    // already be on its way out.
    connect(m_cancel, &QPushButton::clicked, this, [vm] { vm->cancelAddAccount(); });
    // Close does the same as Cancel; the two differ in when the rules show them.
    connect(m_close, &QPushButton::clicked, this, [vm] { vm->cancelAddAccount(); });
    connect(m_done, &QPushButton::clicked, this, [vm] { vm->completeAddAccount(); });
    connect(m_openSignInAgain, &QPushButton::clicked, this, [vm, services] {
        // Read again: the address may have gone since the box was drawn.
        if (const std::optional<QUrl> url = vm->addAccountSignInURL())
            services->openUrl(*url);
    });
    // The click does not wait for the retry; whatever it changes reaches the sheet through the
    // signals connected below.
    connect(m_tryAgain, &QPushButton::clicked, this,
            [vm] { detach(vm->retryAddAccountOAuthFlow(), "retrying the add-account sign-in"); });

    // One loop works because these signals share one member-pointer type. A property newly added
    // to Inputs needs its signal here, or its change stays undrawn until another of these fires.
    for (auto signal : {&ScannerViewModelInterface::addAccountGuidedRunningChanged,
                        &ScannerViewModelInterface::addAccountPendingNativeKindChanged,
                        &ScannerViewModelInterface::addAccountPendingRemoteNameChanged,
                        &ScannerViewModelInterface::addAccountPendingRcloneTypeChanged,
                        &ScannerViewModelInterface::addAccountWebURLChanged,
                        &ScannerViewModelInterface::addAccountErrorChanged,
                        &ScannerViewModelInterface::addAccountSignInURLChanged})
        connect(vm, signal, this, &AddAccountSheet::sync);
    // The signals report changes only, so this first call draws the starting state. Without it the
    // sheet would open with no content and with every header button present.
    sync();
}

// The result can be replaced by the next sync(), so fetch it anew after a view-model change
// instead of keeping it.
QWidget *AddAccountSheet::contentView() const
{
    return m_content->current();
}

QPushButton *AddAccountSheet::headerButton(HeaderAction action) const
{
    // There is no default case, which lets the compiler warn about an action without a button.
    // sync() uses the result unchecked, so every action needs one.
    switch (action) {
    case HeaderAction::Cancel: return m_cancel;
    case HeaderAction::Done: return m_done;
    case HeaderAction::Close: return m_close;
    }
    return nullptr;
}

// May run several times while one operation changes several properties, and then draws the states
// in between too. Repeating it with the same inputs keeps the current content widget, because the
// slot's key is the same.
void AddAccountSheet::sync()
{
    // Read once, so that the subtitle, buttons, content and error box are all decided from the
    // same state.
    const Inputs in = Inputs::from(*m_vm);

    m_subtitle->setText(subtitle(in));
    const QList<HeaderButton> buttons = headerButtons(in);
    for (HeaderAction action : {HeaderAction::Cancel, HeaderAction::Done, HeaderAction::Close}) {
        // Only the action is matched here; titles and styles were fixed in the constructor. With a
        // page address the rules list Cancel and Done, so Close is hidden.
        const bool shown = std::any_of(buttons.begin(), buttons.end(),
                                       [action](const HeaderButton &b) { return b.action == action; });
        headerButton(action)->setVisible(shown);
    }

    m_shown = content(in);
    switch (m_shown) {
    case Content::Spinner:
        m_content->ensure(QStringLiteral("spinner"), [this](QWidget *parent) { return makeSpinner(parent); });
        break;
    case Content::NativeForm: {
        // content() answers NativeForm only when both optionals hold a value, so they are
        // dereferenced without a check.
        const NativeCredentialOnboardingKind kind = *in.pendingNativeKind;
        const QString name = *in.pendingRemoteName;
        // The same key keeps the form and what the user has typed; another kind, variant or name
        // brings a new form. The lambda captures locals by reference, so it has to run before
        // ensure() returns.
        m_content->ensure(formKey(kind, name), [&](QWidget *parent) { return makeForm(parent, kind, name); });
        break;
    }
    case Content::Gate: {
        const QUrl url = *in.webURL;
        QWidget *gate = m_content->ensure(QStringLiteral("gate"), [&](QWidget *parent) {
            return new RcloneLocalConfigBrowserGate(url, m_services, parent);
        });
        // The key leaves out the address, so an existing gate survives an address change and has
        // to be told the new one. The cast holds because "gate" is the key of this branch alone.
        static_cast<RcloneLocalConfigBrowserGate *>(gate)->setUrl(url);
        break;
    }
    case Content::Catalogue:
        m_content->ensure(QStringLiteral("catalogue"), [this](QWidget *parent) { return makeCatalogue(parent); });
        break;
    }

    // Qualified because the member errorBox(), which returns the frame, hides the rule of the same
    // name.
    const std::optional<ErrorBox> error = AddAccountSheetRules::errorBox(in);
    m_errorBox->setVisible(error.has_value());
    // Without an error the old texts stay in the labels, unseen, since the whole box is hidden.
    if (error) {
        m_errorTitle->setText(error->title);
        m_errorMessage->setText(error->message);
        m_openSignInAgain->setVisible(error->showsOpenSignInAgain);
        m_tryAgain->setVisible(error->showsTryAgain);
        m_tryAgain->setEnabled(error->tryAgainEnabled);
    }
}

// Only the service rows scroll; the link to the full configuration website sits below the scroll
// area and stays in view.
QWidget *AddAccountSheet::makeCatalogue(QWidget *parent)
{
    auto *catalogue = new QWidget(parent);
    catalogue->setObjectName(QStringLiteral("addAccountCatalogue"));
    auto *layout = new QVBoxLayout(catalogue);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *scroll = new QScrollArea(catalogue);
    scroll->setFrameShape(QFrame::NoFrame);
    // Fits the list to the viewport's width, which goes with the horizontal scroll bar being
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setSpacing(0);
    // A local copy lets the handlers capture the view model alone and not the sheet.
    ScannerViewModelInterface *vm = m_vm;
    for (const CloudServiceDefinition &service : CloudServiceCatalog::majorServices()) {
        auto *row = new ServiceRow(service, list);
        // The service is captured by value, so the handler does not depend on the loop's
        // reference. With the row as context, the connection ends when the row is deleted along
        // with the catalogue.
        connect(row, &QAbstractButton::clicked, row,
                [vm, service] { detach(vm->addAccountPickService(service), "picking a service to add"); });
        rows->addWidget(row);
    }
    // Keeps the rows together at the top when they do not fill the viewport.
    rows->addStretch(1);
    // Called after the list has its layout: QScrollArea does not show a widget whose layout is
    // added later. The scroll area now owns the list.
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    layout->addWidget(OnboardingWidgets::divider(catalogue));

    auto *advanced = new QWidget(catalogue);
    auto *advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->setSpacing(8);
    auto *openWebsite = makeButton(QStringLiteral("Open full configuration website\u2026"), ButtonStyle::Borderless,
                                   advanced, QStringLiteral("safari"));
    openWebsite->setObjectName(QStringLiteral("openFullConfigurationWebsite"));
    connect(openWebsite, &QPushButton::clicked, openWebsite, [vm] { vm->openAddAccountAdvancedWebUI(); });
    advancedLayout->addWidget(openWebsite, 0, Qt::AlignLeading);
    advancedLayout->addWidget(OnboardingWidgets::text(
        QStringLiteral("Use this for providers not in the list, advanced options, or combined / encrypted remotes. Sign "
                       "in using the page that opens in the panel."),
        TextStyle::Caption2, advanced, Palette::Role::Tertiary, OnboardingWidgets::Wraps));
    layout->addWidget(advanced);
    return catalogue;
}

// Has nothing to stop or clean up: sync() replaces the view once the rules ask for other content.
QWidget *AddAccountSheet::makeSpinner(QWidget *parent)
{
    QWidget *view = OnboardingWidgets::waitingView(
        QStringLiteral("Starting sign-in\u2026 your browser should open when the link is ready."), TextStyle::Callout,
        16, 360, parent);
    view->setObjectName(QStringLiteral("addAccountSpinner"));
    return view;
}

// Returns the scroll area, not the form, so contentView() yields the scroll area as well.
QWidget *AddAccountSheet::makeForm(QWidget *parent, const NativeCredentialOnboardingKind &kind,
                                   const QString &remoteName)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("addAccountForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget(scroll);
    auto *layout = new QVBoxLayout(holder);
    // The form gets the view model directly and the sheet connects to nothing in it; changes made
    // there come back through sync().
    layout->addWidget(createNativeCredentialForm(kind, NativeCredentialFormPresentation::AddAccountSheet, remoteName,
                                                 m_vm, m_services, holder));
    // Absorbs spare height so that a short form stays at the top.
    layout->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

} // namespace mt
