// The in-app viewer of rclone's web configuration page: one web engine view
// that loads the page's address and answers the daemon's login itself.
//
//   auto *viewer = new mt::RcloneWebView(vm->addAccountWebURL().value(), parent);
//   viewer->setUrl(newAddress);   // reloads only for another host or port
//
// The daemon's address is rclone's login form, http://127.0.0.1:<port>/?login_token=<base64 of
// user:password>. The daemon answers every request without credentials with a
// basic-authentication challenge; the viewer answers it with the user and
// password of that token, and only for a challenge from the host and port of
// the address it was given last. A challenge from anywhere else is refused, so
// a page can never draw the daemon's credentials out to another server.
//
// The page loads once when the viewer is made. A later address loads only when
// its host or port differs from those of the page shown (a restarted daemon on
// a new port); another path, query or scheme on the same host and port leaves
// the page the user works in alone. A load that has not finished after
// kLoadTimeout is stopped; what the engine then shows is left as it is.
//
// The address carries the login token: it is never logged, and console
// messages of the page reach the log with any login token blanked out.
#pragma once

#include "kit/EmbeddedWebView.h"

#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QAuthenticator;
class QWebEngineView;

namespace mt {

class RcloneWebView : public EmbeddedWebView {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoadTimeout{std::chrono::seconds(60)};

    explicit RcloneWebView(const QUrl &url, QWidget *parent = nullptr);
    ~RcloneWebView() override;

    // The address the viewer was given last.
    QUrl url() const override { return m_url; }
    // Takes a new address; loads it only under the rule above.
    void setUrl(const QUrl &url) override;

    // Whether an update to `next` loads the page while the view shows
    // `current`: unless both have the same host and the same port. An empty
    // host or a missing port counts as equal only to another empty or missing one.
    static bool loadsOnUpdate(const QUrl &current, const QUrl &next);
    // The user and password of a login address (its login_token query item);
    // nothing when it has none or it is not "user:password" in base64.
    static std::optional<std::pair<QString, QString>> loginCredentials(const QUrl &url);

    // The engine view inside (for tests and for sizing).
    QWebEngineView *webView() const { return m_view; }
    // How many loads the viewer has started (the first one included).
    int loadsStarted() const { return m_loadsStarted; }
    // Shortens the load limit (tests only).
    void setLoadTimeoutForTesting(std::chrono::milliseconds timeout);

signals:
    // A load was stopped because it ran past the limit.
    void loadTimedOut();

private:
    void load();
    void answerAuthentication(const QUrl &requestUrl, QAuthenticator *authenticator);

    QUrl m_url;
    QWebEngineView *m_view = nullptr;
    QTimer m_loadLimit;
    int m_loadsStarted = 0;
};

} // namespace mt
