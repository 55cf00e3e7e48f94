/*
 * The panel is built once and then reacts to its two buttons, its disclosure and setUrl. The
 * checked state of the disclosure button is the one record of whether the viewer area is open: a
 * click and setViewerExpanded both change it, and its toggled signal runs expansionChanged, which
 * makes or removes the viewer. The buttons and each new viewer use m_url as it stands at that
 * moment. m_viewer is null while the area is closed, when no viewer could be made, and after a
 * viewer was destroyed from elsewhere.
 */
#include "ContentView/RcloneLocalConfigBrowserGate.h"

#include "ContentView/OnboardingWidgets.h"
#include "kit/SymbolView.h"
#include "kit/ButtonStyle.h"
#include "kit/EmbeddedWebView.h"
#include "kit/PlatformServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mt {

RcloneLocalConfigBrowserGate::RcloneLocalConfigBrowserGate(const QUrl &url, PlatformServices *services,
                                                           QWidget *parent)
    : QWidget(parent), m_url(url), m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addStretch(1);

    layout->addWidget(new SymbolView(QStringLiteral("safari"), 44, Palette::Role::Secondary, this), 0,
                      Qt::AlignHCenter);
    layout->addWidget(OnboardingWidgets::text(QStringLiteral("Continue in your browser"), TextStyle::Title3, this,
                                            Palette::Role::Primary, OnboardingWidgets::Semibold),
                      0, Qt::AlignHCenter);
    layout->addWidget(
        OnboardingWidgets::text(QStringLiteral("The configuration helper runs on this computer. Your default browser "
                                             "should open it automatically. If not, use the button below\u2014avoiding "
                                             "the embedded viewer avoids the generic localhost login screen."),
                              TextStyle::Callout, this, Palette::Role::Secondary,
                              OnboardingWidgets::Wraps | OnboardingWidgets::Centred, 480),
        0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_open = makeButton(QStringLiteral("Open in default browser"), ButtonStyle::Prominent, this,
                        QStringLiteral("safari"));
    m_copy = makeButton(QStringLiteral("Copy link"), ButtonStyle::Bordered, this);
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // m_url is read at the click, so an address given later through setUrl is the one opened.
    // m_services is not owned here and must outlive its use by the panel.
    connect(m_open, &QPushButton::clicked, this, [this] { m_services->openUrl(m_url); });
    // The exact address, login token and all, as the browser needs it.
    connect(m_copy, &QPushButton::clicked, this,
            [this] { m_services->copyToClipboard(m_url.toString(QUrl::FullyEncoded)); });

    m_disclosure = new QToolButton(this);
    m_disclosure->setText(QStringLiteral("Show embedded configuration viewer (advanced)"));
    m_disclosure->setCheckable(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAutoRaise(true);
    TextStyle::apply(m_disclosure, TextStyle::Body);
    layout->addSpacing(8);
    layout->addWidget(m_disclosure, 0, Qt::AlignLeading);
    // The toggled signal comes for clicks and for setChecked alike, but only when the state really
    // changes.
    connect(m_disclosure, &QToolButton::toggled, this, &RcloneLocalConfigBrowserGate::expansionChanged);

    m_viewerArea = new QVBoxLayout;
    m_viewerArea->setContentsMargins(0, 0, 0, 0);
    m_unavailable = OnboardingWidgets::text(
        QStringLiteral("The embedded viewer isn\u2019t available here. Use \u201cOpen in default browser\u201d above."),
        TextStyle::Callout, this, Palette::Role::Secondary, OnboardingWidgets::Wraps);
    // A hidden widget takes no room in the layout, so the note costs no space until
    // expansionChanged shows it.
    m_unavailable->hide();
    m_viewerArea->addWidget(m_unavailable);
    layout->addLayout(m_viewerArea, 0);
    layout->addStretch(1);
}

void RcloneLocalConfigBrowserGate::setUrl(const QUrl &url)
{
    // An unchanged address stops here and leaves an open viewer untouched.
    if (url == m_url)
        return;
    // Stored even while the disclosure is closed, because the next viewer is created from it.
    m_url = url;
    if (m_viewer)
        m_viewer->setUrl(url);
}

void RcloneLocalConfigBrowserGate::setViewerExpanded(bool expanded)
{
    // Setting the state already held emits nothing, so expanding an open gate keeps its viewer
    // instead of making a fresh one.
    m_disclosure->setChecked(expanded);
}

bool RcloneLocalConfigBrowserGate::isViewerExpanded() const
{
    return m_disclosure->isChecked();
}

void RcloneLocalConfigBrowserGate::expansionChanged(bool expanded)
{
    m_disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // An existing viewer is dropped whichever way the disclosure moves, so the panel holds at most
    // one. The pointer is cleared first because deleteLater destroys the object only once control
    // is back in the event loop, and until then viewer() would still return it.
    if (EmbeddedWebView *old = m_viewer) {
        m_viewer = nullptr;
        m_viewerArea->removeWidget(old);
        // Out of the layout but not yet deleted, the viewer would otherwise stay visible at its
        // old place.
        old->hide();
        old->deleteLater();
    }
    // The note from an earlier failed opening goes too; it returns below only if creation fails
    // again.
    m_unavailable->hide();
    if (!expanded)
        return;
    m_viewer = m_services->createEmbeddedWebView(m_url, this);
    // The disclosure stays open with the note in place of a viewer, and closing and opening it
    // again makes another attempt.
    if (!m_viewer) {
        m_unavailable->show();
        return;
    }
    m_viewer->setMinimumHeight(kViewerMinimumHeight);
    m_viewerArea->addWidget(m_viewer);
    m_viewer->show();
}

} // namespace mt
