// The panel that sends the user to rclone's configuration page in the default
// browser: a browser symbol, a title, why, "Open in default browser", "Copy
// link", and folded away under a disclosure an embedded viewer of the page.
//
//   auto *gate = new mt::RcloneLocalConfigBrowserGate(*vm->addAccountWebURL(), services, this);
//   gate->setUrl(newAddress);   // the gate and an open viewer keep their identity
//
// The embedded viewer exists only while the disclosure is open: opening it
// makes one (through PlatformServices::createEmbeddedWebView), which loads the
// page; closing it removes the viewer, and opening again makes a fresh one. A
// new address goes to an open viewer, which reloads only for another host or
// port. Where no viewer can be made (no web engine, or none allowed here),
// the open disclosure says so instead. The gate touches no view-model state.
// Main thread only.
#pragma once

#include "kit/EmbeddedWebView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace mt {

class PlatformServices;

class RcloneLocalConfigBrowserGate : public QWidget {
    Q_OBJECT

public:
    // The viewer's least height when open.
    static constexpr int kViewerMinimumHeight = 420;

    RcloneLocalConfigBrowserGate(const QUrl &url, PlatformServices *services, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);

    // Opens or closes the disclosure as a click on it would.
    void setViewerExpanded(bool expanded);
    bool isViewerExpanded() const;
    // The open viewer, or null.
    EmbeddedWebView *viewer() const { return m_viewer; }
    // The note shown in the open disclosure when no viewer could be made.
    QLabel *viewerUnavailableNote() const { return m_unavailable; }

    QPushButton *openInBrowserButton() const { return m_open; }
    QPushButton *copyLinkButton() const { return m_copy; }
    QToolButton *disclosureButton() const { return m_disclosure; }

private:
    void expansionChanged(bool expanded);

    QUrl m_url;
    PlatformServices *m_services;
    QPushButton *m_open = nullptr;
    QPushButton *m_copy = nullptr;
    QToolButton *m_disclosure = nullptr;
    QVBoxLayout *m_viewerArea = nullptr;
    QLabel *m_unavailable = nullptr;
    QPointer<EmbeddedWebView> m_viewer;
};

} // namespace mt
