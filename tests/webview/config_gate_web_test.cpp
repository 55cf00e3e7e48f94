// The configuration page gate with the real web engine: the page is loaded in
// the app only while the disclosure is open, and a new address reloads it
// only for another port.
#include "ContentView/RcloneLocalConfigBrowserGate.h"
#include "web/RcloneWebView.h"
#include "web/WebEnginePlatformServices.h"

#include "PageServer.h"

#include "support/EventLoop.h"
#include "support/ScopedEnv.h"

#include <QToolButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mt;
using namespace mt::test;

namespace {

QList<QWebEngineView *> webViews(const QWidget &root)
{
    return root.findChildren<QWebEngineView *>();
}

} // namespace

TEST(ConfigGateWithWebEngine, LoadsThePageInTheAppOnlyWhileOpen)
{
    PageServer a;
    PageServer b;
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);
    WebEnginePlatformServices services;
    RcloneLocalConfigBrowserGate gate(a.url(QStringLiteral("/one")), &services);
    gate.resize(800, 900);
    gate.show();
    drainEvents();
    EXPECT_TRUE(webViews(gate).isEmpty());
    EXPECT_EQ(a.requestsFor(QStringLiteral("/one")), 0);

    gate.setViewerExpanded(true);
    ASSERT_EQ(webViews(gate).size(), 1);
    QWebEngineView *view = webViews(gate).first();
    ASSERT_TRUE(spinUntil([&] { return view->title() == QStringLiteral("page %1 /one").arg(a.port); }));

    // Another path on the same port leaves the page alone; another port loads.
    gate.setUrl(a.url(QStringLiteral("/two")));
    drainEvents();
    EXPECT_EQ(view->title(), QStringLiteral("page %1 /one").arg(a.port));
    gate.setUrl(b.url(QStringLiteral("/three")));
    ASSERT_TRUE(spinUntil([&] { return view->title() == QStringLiteral("page %1 /three").arg(b.port); }));
    EXPECT_EQ(a.requestsFor(QStringLiteral("/two")), 0);

    // Closed: no web view. Opened again: a new one that loads the page again.
    QPointer<QWebEngineView> old = view;
    gate.setViewerExpanded(false);
    runDeferredDeletes();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(webViews(gate).isEmpty());
    gate.setViewerExpanded(true);
    ASSERT_EQ(webViews(gate).size(), 1);
    ASSERT_TRUE(spinUntil([&] { return b.requestsFor(QStringLiteral("/three")) == 2; }));
    EXPECT_TRUE(spinUntil(
        [&] { return webViews(gate).first()->title() == QStringLiteral("page %1 /three").arg(b.port); }));
}

TEST(ConfigGateWithWebEngine, AsRootWithTheSandboxOnThereIsNoEmbeddedPage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    // Outside tests the sandbox stays on, and the web engine would end the
    // program as root: the services make no page instead.
    ScopedEnv env;
    env.unset("QTWEBENGINE_DISABLE_SANDBOX");
    WebEnginePlatformServices services;
    QWidget parent;
    EXPECT_EQ(services.createEmbeddedWebView(QUrl(QStringLiteral("http://127.0.0.1:1/")), &parent), nullptr);
}
