// The embedded viewer of rclone's configuration page against pages served on
// 127.0.0.1: what it loads, when it reloads, whom it gives the login to.
#include "web/RcloneWebView.h"

#include "PageServer.h"

#include "platform/Logging.h"
#include "rclone/RcloneWebConfigDaemon.h"

#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/MessageCapture.h"
#include "support/ProcessTree.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/TestServer.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {


// The test pages carry their server's port and path in the title, so a match shows which server
// delivered the page and that it was loaded. False means that the title did not come in time.
bool waitForTitle(RcloneWebView &viewer, const QString &title)
{
    return spinUntil([&] { return viewer.webView()->title() == title; });
}

} // namespace

TEST(RcloneWebViewRules, ReloadsOnlyForAnotherHostOrPort)
{
    struct Case {
        const char *current;
        const char *next;
        bool loads;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5572/?login_token=a", "http://127.0.0.1:5572/#/remotes", false},  // path
        {"http://127.0.0.1:5572/?login_token=a", "http://127.0.0.1:5572/?login_token=b", false},  // query
        {"http://127.0.0.1:5572/", "https://127.0.0.1:5572/", false},                             // scheme
        {"http://127.0.0.1:5572/", "http://127.0.0.1:5573/", true},                               // port
        {"http://127.0.0.1:5572/", "http://localhost:5572/", true},                               // host
        {"http://127.0.0.1/", "http://127.0.0.1:80/", true},     // a missing port is not port 80
        {"http://127.0.0.1/a", "http://127.0.0.1/b", false},     // both ports missing
        {"", "http://127.0.0.1:5572/", true},                    // nothing shown yet
        {"", "", false},                                         // both absent
        {"about:blank", "http://127.0.0.1:5572/", true},         // no host
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RcloneWebView::loadsOnUpdate(QUrl(QString::fromLatin1(c.current)), QUrl(QString::fromLatin1(c.next))),
                  c.loads)
            << c.current << " -> " << c.next;
    }
}

TEST(RcloneWebViewRules, ReadsTheLoginFromTheAddress)
{
    // rclone's own form for u1:p1, and a password with a colon and base64's "+" and "/".
    EXPECT_EQ(RcloneWebView::loginCredentials(QUrl(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"))),
              std::make_pair(QStringLiteral("u1"), QStringLiteral("p1")));
    // The token is percent-encoded base64, so "%2B" and "%2F" have to become "+" and "/" before it
    // is decoded. A "+" taken for a space would spoil the password.
    EXPECT_EQ(RcloneWebView::loginCredentials(QUrl(QStringLiteral("http://127.0.0.1:1/?login_token=YTp%2Bfj4%2F"))),
              std::make_pair(QStringLiteral("a"), QStringLiteral("~~>?")));
    // Only the first colon separates user and password; later ones belong to the password.
    EXPECT_EQ(RcloneWebView::loginCredentials(QUrl(QStringLiteral("http://h/?login_token=dTpwOnE%3D"))),
              std::make_pair(QStringLiteral("u"), QStringLiteral("p:q")));
    // In order: no token, an empty one, text that is not base64, no colon, and an empty user name.
    // Each gives no login at all rather than half of one.
    for (const char *bad : {"http://127.0.0.1:5572/", "http://h/?login_token=", "http://h/?login_token=%25%25",
                            "http://h/?login_token=bm9jb2xvbg%3D%3D" /* "nocolon" */,
                            "http://h/?login_token=OnA%3D" /* ":p", no user */}) {
        EXPECT_EQ(RcloneWebView::loginCredentials(QUrl(QString::fromLatin1(bad))), std::nullopt) << bad;
    }
}

TEST(RcloneWebViewPage, LoadsItsAddressOnceWhenMade)
{
    PageServer server;
    // The port stays 0 when the server did not report one, so the test stops here with the
    // server's output instead of waiting for a page.
    ASSERT_GT(server.port, 0) << server.server.output().toStdString();
    RcloneWebView viewer(server.url(QStringLiteral("/start")));
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(waitForTitle(viewer, QStringLiteral("page %1 /start").arg(server.port)));
    // Making the viewer starts the load; resizing and showing it must not start another.
    EXPECT_EQ(viewer.loadsStarted(), 1);
    EXPECT_EQ(server.requests().filter(QStringLiteral("GET /start")).size(), 1);
}

TEST(RcloneWebViewPage, KeepsThePageForAnotherPathAndLoadsAnotherPort)
{
    PageServer first;
    PageServer second;
    ASSERT_GT(first.port, 0);
    ASSERT_GT(second.port, 0);
    RcloneWebView viewer(first.url(QStringLiteral("/a")));
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(waitForTitle(viewer, QStringLiteral("page %1 /a").arg(first.port)));

    viewer.setUrl(first.url(QStringLiteral("/b?x=1")));
    drainEvents();
    // The viewer takes over the new address although it keeps the page, so url() and what is on
    // screen can differ from here on.
    EXPECT_EQ(viewer.url(), first.url(QStringLiteral("/b?x=1")));
    EXPECT_EQ(viewer.loadsStarted(), 1);

    viewer.setUrl(second.url(QStringLiteral("/c")));
    // The count rises within setUrl(), so this is checked before the page has arrived.
    EXPECT_EQ(viewer.loadsStarted(), 2);
    ASSERT_TRUE(waitForTitle(viewer, QStringLiteral("page %1 /c").arg(second.port)));
    // Checked last, when a late request for "/b" would have had time to reach the first server.
    EXPECT_TRUE(first.requests().filter(QStringLiteral("/b")).isEmpty());
}

TEST(RcloneWebViewPage, StopsALoadThatRunsPastItsLimit)
{
    PageServer server;
    ASSERT_GT(server.port, 0);
    RcloneWebView viewer(server.url(QStringLiteral("/hang")));
    // A short limit lets the load be stopped long before the 20 second wait below ends.
    viewer.setLoadTimeoutForTesting(std::chrono::milliseconds(400));
    QSignalSpy timedOut(&viewer, &RcloneWebView::loadTimedOut);
    // Both spies are in place before the event loop runs, so neither signal can be missed.
    QSignalSpy finished(viewer.webView(), &QWebEngineView::loadFinished);
    viewer.show();
    ASSERT_TRUE(spinUntil([&] { return finished.count() > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(timedOut.count(), 1);
    // loadFinished carries false for a load that was stopped. The single loadTimedOut above tells
    // this apart from an ordinary failed load.
    EXPECT_FALSE(finished.first().first().toBool());
}

TEST(RcloneWebViewPage, AnswersNoChallengeOfAnotherHostOrPort)
{
    PageServer challenger({QStringLiteral("--challenge")});
    PageServer home;
    ASSERT_GT(challenger.port, 0);
    ASSERT_GT(home.port, 0);
    // The viewer holds a login for `home` and is sent to the challenger.
    RcloneWebView viewer(home.url(QStringLiteral("/?login_token=dTE6cDE%3D")));
    viewer.show();
    // The script below needs a loaded page to run in, so the start page is awaited first.
    ASSERT_TRUE(spinUntil([&] { return viewer.webView()->title().startsWith(QStringLiteral("page")); }));
    // The page navigates by itself, without setUrl(), so the viewer's own address and login are
    // still those of `home` when the challenge comes.
    viewer.webView()->page()->runJavaScript(
        QStringLiteral("location.href = 'http://127.0.0.1:%1/secret';").arg(challenger.port));
    ASSERT_TRUE(spinUntil([&] { return !challenger.requests().isEmpty(); }));
    // Give a wrongly answered challenge time to come back with a second request.
    QSignalSpy finished(viewer.webView(), &QWebEngineView::loadFinished);
    // The result is not checked: a load that ended before the spy was made gives no signal, and
    // the wait then simply runs its ten seconds. The requests below decide.
    spinUntil([&] { return finished.count() > 0; }, std::chrono::seconds(10));
    drainEvents();
    const QStringList requests = challenger.requests();
    ASSERT_FALSE(requests.isEmpty());
    // Every request is checked, because a login would be sent only in a repeat after the challenge
    // and not in the first one.
    for (const QString &r : requests)
        EXPECT_TRUE(r.endsWith(QStringLiteral("AUTH=-"))) << r.toStdString();
}

namespace {

const QString kReleaseServer = QStringLiteral(MT_TEST_SUPPORT_DIR "/fake_http_server.py");
// The web engine keeps its helper processes until the test binary ends.
const QString kWebEngineHelper =
    QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");

// The text of the page the viewer shows.
QString bodyText(RcloneWebView &viewer)
{
    QString text;
    bool done = false;
    // The script runs in another process and its result comes back through the callback, so the
    // event loop has to run until then. A page without a body gives an empty text, as does a
    // result that never comes.
    viewer.webView()->page()->runJavaScript(QStringLiteral("document.body ? document.body.textContent : ''"),
                                            [&](const QVariant &v) {
                                                text = v.toString();
                                                done = true;
                                            });
    spinUntil([&] { return done; }, std::chrono::seconds(10));
    return text;
}

// rclone's daemon, started by the project's own daemon code in a sandbox,
// fetching its web GUI from a local stand-in release.
class RealDaemonPage : public ::testing::Test {
protected:
    // The order counts: the release server must have named its port before the daemon is told
    // where to fetch, and PATH must be set before a test starts the daemon, which inherits it.
    void SetUp() override
    {
        const std::optional<QString> port = release.waitForLine(QStringLiteral("PORT "));
        ASSERT_TRUE(port) << release.output().toStdString();
        // The address is set on the class and not on `daemon`, so it holds for the whole process
        // until TearDown() resets it.
        RcloneWebConfigDaemon::setWebGuiFetchURL(QUrl("http://127.0.0.1:" + *port + "/release.json"));
        // Nothing may open a desktop browser: xdg-open on PATH only records.
        const QString bin = sandbox.makeDir(QStringLiteral("bin"));
        sandbox.writeFile(QStringLiteral("bin/xdg-open"),
                          "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(sandbox.path("xdg-open.log")) + "'\n");
        // A written file is not executable by default, and a PATH search would pass over it and
        // find the real program.
        QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The sandbox's directory comes first, so its xdg-open wins over the one in /usr/bin.
        env.set("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    }
    void TearDown() override
    {
        // The daemon goes first, while the release server it fetches from still runs. Both must
        // have ended before the search for leftover processes.
        daemon.stop();
        RcloneWebConfigDaemon::setWebGuiFetchURL(std::nullopt);
        release.stop();
        EXPECT_FALSE(QFile::exists(sandbox.path("xdg-open.log")));
        expectNoDescendants({kWebEngineHelper});
    }

    // Members are destroyed in reverse order: the daemon first, then the server and the
    // environment, and last the sandbox whose files they use.
    Sandbox sandbox;
    ScopedEnv env;
    TestServer release{kPython, {kReleaseServer}};
    RcloneWebConfigDaemon daemon;
};

} // namespace

TEST_F(RealDaemonPage, LoadsLoggedInAndGivesTheLoginToNoOtherPort)
{
    // The returned address carries the login in its query; the viewer gets it from there and the
    // last check searches the log for it.
    const QUrl page = daemon.start();
    // The daemon is a process of its own, so its port is polled before the first request.
    ASSERT_TRUE(waitForTcpPort(daemon.port()));
    // Without the login the daemon refuses even its start page.
    EXPECT_EQ(httpRequest(daemon.port(), "GET", "/").status, 401);

    PageServer challenger({QStringLiteral("--challenge")});
    ASSERT_GT(challenger.port, 0);

    // Starts before the viewer is made, so that messages of the first load are captured too.
    MessageCapture log(lcApp().categoryName(), QString());
    RcloneWebView viewer(page);
    viewer.resize(800, 600);
    viewer.show();
    // The text is read again on each poll. The limit is long because the daemon has to fetch its
    // web GUI before it can serve the page.
    ASSERT_TRUE(spinUntil([&] { return bodyText(viewer).contains(QStringLiteral("marblethorne-test-web-gui")); },
                          std::chrono::seconds(60)))
        << bodyText(viewer).toStdString();

    // A page that sends the viewer to another port meets a challenge there: no login.
    viewer.webView()->page()->runJavaScript(
        QStringLiteral("location.href = 'http://127.0.0.1:%1/';").arg(challenger.port));
    // Waits for the refusal in the log and not just for a request, so the checks below run after
    // the viewer has decided about the challenge.
    ASSERT_TRUE(spinUntil([&] { return log.captured().join(QLatin1Char('\n')).contains(
                                           QStringLiteral("refused a login request from another host or port")); }));
    drainEvents();
    const QStringList requests = challenger.requests();
    ASSERT_FALSE(requests.isEmpty());
    for (const QString &r : requests)
        EXPECT_TRUE(r.endsWith(QStringLiteral("AUTH=-"))) << r.toStdString();
    // The address with its login reached no log line.
    const QString token = QUrlQuery(page).queryItemValue(QStringLiteral("login_token"));
    // An address without a token would fail here too, since contains() is true for an empty
    // string.
    EXPECT_FALSE(log.captured().join(QLatin1Char('\n')).contains(token));
}
