// The gate to rclone's configuration page: its texts and buttons, and the
// embedded viewer that exists only while its disclosure is open.
#include "ContentView/RcloneLocalConfigBrowserGate.h"

#include "OnboardingTestSupport.h"
#include "support/RecordingPlatformServices.h"

#include <QToolButton>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

const QUrl kPage(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));

} // namespace

TEST(ConfigBrowserGate, OpensAndCopiesTheExactAddress)
{
    RecordingPlatformServices services;
    RcloneLocalConfigBrowserGate gate(kPage, &services);
    gate.show();
    EXPECT_TRUE(showsLabel(&gate, QStringLiteral("Continue in your browser")));
    EXPECT_TRUE(showsLabel(
        &gate, QStringLiteral("The configuration helper runs on this computer. Your default browser should open it "
                              "automatically. If not, use the button below\u2014avoiding the embedded viewer avoids "
                              "the generic localhost login screen.")));
    EXPECT_EQ(shownButtonTexts(&gate),
              (QStringList{"Open in default browser", "Copy link", "Show embedded configuration viewer (advanced)"}));

    click(gate.openInBrowserButton());
    click(gate.copyLinkButton());
    EXPECT_EQ(services.openedUrls, QList<QUrl>{kPage});
    // The login token keeps its percent-encoding: the browser needs it as it is.
    EXPECT_EQ(services.copiedTexts, QStringList{QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D")});
    EXPECT_TRUE(services.webViews.isEmpty());
}

TEST(ConfigBrowserGate, TheViewerExistsOnlyWhileTheDisclosureIsOpen)
{
    RecordingPlatformServices services;
    RcloneLocalConfigBrowserGate gate(kPage, &services);
    gate.resize(700, 800);
    gate.show();
    EXPECT_FALSE(gate.isViewerExpanded());
    EXPECT_EQ(gate.viewer(), nullptr);

    // A new address while collapsed makes no viewer either.
    const QUrl moved(QStringLiteral("http://127.0.0.1:5573/?login_token=dTI6cDI%3D"));
    gate.setUrl(moved);
    EXPECT_TRUE(services.webViews.isEmpty());

    click(gate.disclosureButton());
    ASSERT_TRUE(gate.isViewerExpanded());
    ASSERT_EQ(services.webViews.size(), 1);
    QPointer<RecordingEmbeddedWebView> first = services.webViews[0];
    EXPECT_EQ(gate.viewer(), first.data());
    EXPECT_EQ(first->urls, QList<QUrl>{moved});
    EXPECT_GE(first->minimumHeight(), 420);
    EXPECT_TRUE(first->isVisible());

    // The open viewer gets every new address; the gate keeps its identity.
    const QUrl third(QStringLiteral("http://127.0.0.1:5573/#/remotes"));
    gate.setUrl(third);
    EXPECT_EQ(first->urls, (QList<QUrl>{moved, third}));

    click(gate.disclosureButton());
    EXPECT_FALSE(gate.isViewerExpanded());
    EXPECT_EQ(gate.viewer(), nullptr);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());

    // Open again: a fresh viewer that loads the page anew.
    click(gate.disclosureButton());
    ASSERT_EQ(services.webViews.size(), 2);
    EXPECT_EQ(services.webViews[1]->urls, QList<QUrl>{third});
}

TEST(ConfigBrowserGate, WithoutAWebEngineTheOpenDisclosureSaysSo)
{
    // The services of a program without a web engine make no page.
    struct NoWebEngine : RecordingPlatformServices {
        EmbeddedWebView *createEmbeddedWebView(const QUrl &, QWidget *) override { return nullptr; }
    } services;
    RcloneLocalConfigBrowserGate gate(kPage, &services);
    gate.show();
    EXPECT_FALSE(gate.viewerUnavailableNote()->isVisible());
    click(gate.disclosureButton());
    EXPECT_EQ(gate.viewer(), nullptr);
    EXPECT_TRUE(gate.viewerUnavailableNote()->isVisible());
    EXPECT_EQ(gate.viewerUnavailableNote()->text(),
              QStringLiteral("The embedded viewer isn\u2019t available here. Use \u201cOpen in default browser\u201d "
                             "above."));
    click(gate.disclosureButton());
    EXPECT_FALSE(gate.viewerUnavailableNote()->isVisible());
    // The browser button still works.
    click(gate.openInBrowserButton());
    EXPECT_EQ(services.openedUrls, QList<QUrl>{kPage});
}
