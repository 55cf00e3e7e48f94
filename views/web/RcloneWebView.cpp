/*
 * Shows one web page and answers login challenges for it from the token in its own address. load()
 * counts each load it starts and arms a single-shot timer; loadFinished stops that timer, and its
 * expiry stops the view and emits loadTimedOut. m_url is the address given last, not necessarily
 * the page shown: setUrl compares against the view's address, while answerAuthentication reads
 * m_url.
 */
#include "web/RcloneWebView.h"

#include "platform/Logging.h"

#include <QAuthenticator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace mt {

namespace {

// The page's console messages, logged like the app's own, but never with a
// login token in them: the web GUI's error messages quote the addresses it
// loads.
class ConfigPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override
    {
        // A match runs up to the next &, #, quote or white space, so in login_token=abc&x=1 only
        // abc is replaced. The source address is filtered too, as it can carry the same query.
        static const QRegularExpression token(QStringLiteral("login_token=[^&#\\s\"']*"));
        QString text = message;
        text.replace(token, QStringLiteral("login_token=<redacted>"));
        QString source = sourceID;
        source.replace(token, QStringLiteral("login_token=<redacted>"));
        if (level == ErrorMessageLevel)
            qCWarning(lcApp) << "configuration page:" << text << source << lineNumber;
        else
            qCDebug(lcApp) << "configuration page:" << text << source << lineNumber;
    }
};

std::optional<QString> hostOf(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

std::optional<int> portOf(const QUrl &url)
{
    // QUrl gives -1 when the address names no port, so an address with :80 written out differs
    // from one without it.
    const int port = url.port();
    if (port < 0)
        return std::nullopt;
    return port;
}

} // namespace

RcloneWebView::RcloneWebView(const QUrl &url, QWidget *parent) : EmbeddedWebView(parent), m_url(url)
{
    m_view = new QWebEngineView(this);
    auto *page = new ConfigPage(m_view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_view->setPage(page);
    connect(page, &QWebEnginePage::authenticationRequired, this, &RcloneWebView::answerAuthentication);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_loadLimit.setSingleShot(true);
    m_loadLimit.setInterval(kLoadTimeout);
    connect(&m_loadLimit, &QTimer::timeout, this, [this] {
        m_view->stop();
        emit loadTimedOut();
    });
    // This fires for failed loads as well, so the limit ends with either outcome.
    connect(m_view, &QWebEngineView::loadFinished, &m_loadLimit, &QTimer::stop);

    load();
}

RcloneWebView::~RcloneWebView() = default;

void RcloneWebView::setUrl(const QUrl &url)
{
    // Stored even when nothing is loaded, so that later challenges are checked against the new
    // address and answered with its token.
    m_url = url;
    if (loadsOnUpdate(m_view->url(), url))
        load();
}

void RcloneWebView::setLoadTimeoutForTesting(std::chrono::milliseconds timeout)
{
    m_loadLimit.setInterval(timeout);
    if (m_loadLimit.isActive())
        m_loadLimit.start();
}

bool RcloneWebView::loadsOnUpdate(const QUrl &current, const QUrl &next)
{
    return hostOf(current) != hostOf(next) || portOf(current) != portOf(next);
}

std::optional<std::pair<QString, QString>> RcloneWebView::loginCredentials(const QUrl &url)
{
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("login_token")))
        return std::nullopt;
    // Full decoding turns %3D back into the = padding, so the strict base64 decoding below sees
    // the token in its plain form.
    const QByteArray token = query.queryItemValue(QStringLiteral("login_token"), QUrl::FullyDecoded).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(token, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString pair = QString::fromUtf8(*decoded);
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    // The first colon splits the pair, so me:a:b gives user me and password a:b. No colon (-1) or
    // an empty user (0) is refused, while an empty password passes.
    if (colon <= 0)
        return std::nullopt;
    return std::make_pair(pair.left(colon), pair.mid(colon + 1));
}

void RcloneWebView::load()
{
    ++m_loadsStarted;
    // Starting a running timer restarts it, so a load that replaces another gets the full limit.
    m_loadLimit.start();
    m_view->load(m_url);
}

void RcloneWebView::answerAuthentication(const QUrl &requestUrl, QAuthenticator *authenticator)
{
    // Parsed anew at each challenge, so there is no second copy of the credentials to keep in step
    // with m_url.
    const std::optional<std::pair<QString, QString>> credentials = loginCredentials(m_url);
    const bool samePeer = hostOf(requestUrl) == hostOf(m_url) && portOf(requestUrl) == portOf(m_url);
    if (!credentials || !samePeer) {
        // A null authenticator refuses the challenge: the load ends with the
        // server's 401 page.
        *authenticator = QAuthenticator();
        qCInfo(lcApp) << "configuration page: refused a login request"
                      << (samePeer ? "without credentials to answer it" : "from another host or port");
        return;
    }
    authenticator->setUser(credentials->first);
    authenticator->setPassword(credentials->second);
}

} // namespace mt
