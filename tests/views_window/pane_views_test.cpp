/*
 * Checks the detail pane's idle, checking, loading and error views as widgets, and two of their
 * rules as plain functions. The percent and the error pane's rules are tried with tables of
 * inputs, with no widget made. The live tests build a view on a fake view model, change the model
 * through its setters and read the widgets straight away, so a view has to redraw within the
 * notification. Presses go in as mouse clicks and come out either as a call recorded by the view
 * model or as an address opened through the recording services.
 */
#include "ContentView/CheckingConfigView.h"
#include "ContentView/ErrorView.h"
#include "ContentView/IdleView.h"
#include "ContentView/LoadingCacheView.h"

#include "WindowTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include "kit/ButtonStyle.h"
#include "kit/Spinner.h"
#include "kit/SymbolView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

TEST(PaneViews, IdleAndCheckingConfigShowTheirSymbolAndText)
{
    IdleView idle;
    EXPECT_EQ(visibleLabelTexts(&idle), QStringList{"Select a cloud provider to scan"});
    auto *cloud = idle.findChild<SymbolView *>();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->symbol(), "cloud.fill");
    EXPECT_EQ(cloud->sizeHint(), QSize(64, 64));
    EXPECT_EQ(idle.findChild<QLabel *>()->font().pixelSize(), 17);  // title 2

    CheckingConfigView checking;
    EXPECT_EQ(visibleLabelTexts(&checking), QStringList{"Checking configuration…"});
    EXPECT_NE(checking.findChild<Spinner *>(), nullptr);
}

TEST(PaneViews, LoadingPercentIsTruncatedNotRounded)
{
    struct Case {
        double progress;
        int percent;
    };
    // The product is cut, not rounded: 0.999 gives 99.9 and shows 99, so 100 appears only for a
    // finished load. 0.29 has no exact double, and 0.29 * 100 comes out just under 29, hence 28.
    const Case cases[] = {{0, 0}, {0.5, 50}, {0.999, 99}, {0.29, 28}, {1, 100}, {0.0049, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(LoadingCacheView::percent(c.progress), c.percent) << c.progress;
    }
    EXPECT_EQ(LoadingCacheView::percentText(0.999), "Loading saved scan — 99%");
}

TEST(PaneViews, LoadingCacheViewMovesItsBarAndText)
{
    LoadingCacheView view(0.0);
    view.show();
    EXPECT_EQ(view.bar()->width(), 220);
    EXPECT_FALSE(view.bar()->isTextVisible());
    // The bar counts in thousandths, not percent: progress 0.5 ends at value 500 below, while the
    // label says 50%. The finer steps let a 220 pixel bar move smoothly.
    EXPECT_EQ(view.bar()->value(), 0);
    EXPECT_TRUE(visibleLabelTexts(&view).contains("Large trees may take a moment"));
    view.setProgress(0.5);
    // The text jumps to the new percent at once, with no event loop run in between; only the bar
    // takes time to get there.
    EXPECT_EQ(view.percentLabel()->text(), "Loading saved scan — 50%");
    // Animated over 0.2 s, then there.
    EXPECT_TRUE(spinUntil([&] { return view.bar()->value() == 500; }, std::chrono::seconds(5)));
}

TEST(PaneViews, ErrorViewRulesTable)
{
    // The first four fields are the inputs of the rules and the rest is what the pane must show
    // for them. `type` is the active account's type, and nullopt means that no account is active.
    struct Case {
        bool canReconnect;
        std::optional<QString> type;
        bool guided;
        bool url;
        const char *title;
        bool reconnect, enabled, openAgain, spinner;
    };
    const char *load = "Couldn’t load this account";
    const char *disk = "Couldn’t scan this disk";
    // Reconnect needs both canReconnect and an active account. The sign-in button needs those two
    // and an address. A running guided connect disables Reconnect without hiding it, and shows the
    // spinner even where there is no button.
    const Case cases[] = {
        {false, QString("local"), false, false, disk, false, false, false, false},
        {false, QString("Local"), false, false, load, false, false, false, false},  // case matters
        {true, std::nullopt, false, true, load, false, false, false, false},        // no active account
        {true, QString("drive"), false, false, load, true, true, false, false},
        {true, QString("drive"), false, true, load, true, true, true, false},
        {true, QString("drive"), true, true, load, true, false, true, true},        // open again stays
        {false, QString("drive"), true, false, load, false, false, false, true},    // spinner alone
        {false, QString("drive"), false, true, load, false, false, false, false},   // url without reconnect
    };
    for (const Case &c : cases) {
        const auto s = ErrorView::rules({{QStringLiteral("m"), c.canReconnect}, c.type, c.guided, c.url});
        // Adds the inputs to a failure's message, as every row fails on the same source lines.
        SCOPED_TRACE(c.type.value_or("none").toStdString() + (c.canReconnect ? " reconnect" : ""));
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.reconnect, c.reconnect);
        EXPECT_EQ(s.reconnectEnabled, c.enabled);
        EXPECT_EQ(s.openSignInAgain, c.openAgain);
        EXPECT_EQ(s.spinner, c.spinner);
    }
}

TEST(PaneViews, ErrorViewFollowsTheViewModelAndReconnectsTheAccountItShowed)
{
    FakeViewModel vm;
    RecordingPlatformServices services;
    const ProviderPtr drive = remote("gdrive", "drive");
    vm.setActiveProvider(drive);
    ErrorView view(&vm, &services, {QStringLiteral("Token expired."), true});
    // isVisible() is true only when the parents are shown as well, so the button checks below need
    // the view on screen.
    view.show();
    EXPECT_EQ(view.titleLabel()->text(), "Couldn’t load this account");
    EXPECT_EQ(view.messageLabel()->text(), "Token expired.");
    EXPECT_EQ(view.messageLabel()->maximumWidth(), 420);
    EXPECT_TRUE(view.reconnectButton()->isVisible());
    EXPECT_EQ(buttonStyleOf(view.reconnectButton()), ButtonStyle::Prominent);
    EXPECT_FALSE(view.openSignInButton()->isVisible());
    EXPECT_FALSE(view.spinner()->isVisible());

    QTest::mouseClick(view.reconnectButton(), Qt::LeftButton);
    ASSERT_EQ(vm.callNames(), QStringList{"beginReconnect"});
    // The account handed over is the active provider object itself, compared by pointer and not by
    // name.
    EXPECT_EQ(vm.calls().back().provider, drive);

    vm.setIsGuidedConnectRunning(true);
    vm.setMainFlowSignInURL(QUrl("https://accounts.example/o/auth?x=1"));
    // A guided connect is running now: Reconnect stays in view but can't start a second one, while
    // the sign-in page can be opened again.
    EXPECT_FALSE(view.reconnectButton()->isEnabled());
    EXPECT_TRUE(view.openSignInButton()->isVisible());
    EXPECT_TRUE(view.openSignInButton()->isEnabled());
    EXPECT_TRUE(view.spinner()->isVisible());
    QTest::mouseClick(view.openSignInButton(), Qt::LeftButton);
    EXPECT_EQ(services.openedUrls, QList<QUrl>{QUrl("https://accounts.example/o/auth?x=1")});

    // The local disk's title, live.
    vm.setActiveProvider(remote("mydisk", "local"));
    EXPECT_EQ(view.titleLabel()->text(), "Couldn’t scan this disk");

    // No active account: no buttons.
    vm.setActiveProvider(nullptr);
    // The error still allows a reconnect and the sign-in address is still set, so the missing
    // account alone hides both buttons.
    EXPECT_FALSE(view.reconnectButton()->isVisible());
    EXPECT_FALSE(view.openSignInButton()->isVisible());
}

TEST(PaneViews, OpenSignInAgainReadsTheAddressAtThePress)
{
    FakeViewModel vm;
    RecordingPlatformServices services;
    vm.setActiveProvider(remote("gdrive", "drive"));
    vm.setMainFlowSignInURL(QUrl("https://a.example/1"));
    ErrorView view(&vm, &services, {QStringLiteral("x"), true});
    view.show();
    ASSERT_TRUE(view.openSignInButton()->isVisible());
    // The address is gone between drawing and pressing (no redraw in between).
    QSignalBlocker block(&vm);
    // With the model's signals blocked the view isn't told, so its button stays visible and can
    // still be pressed. The press has to read the address from the model then, find none and open
    // nothing.
    vm.setMainFlowSignInURL(std::nullopt);
    QTest::mouseClick(view.openSignInButton(), Qt::LeftButton);
    EXPECT_TRUE(services.openedUrls.isEmpty());
}

TEST(PaneViews, ALongErrorWrapsWithinItsWidthAndIsNeverCutOff)
{
    FakeViewModel vm;
    RecordingPlatformServices services;
    QString message;
    for (int i = 0; i < 30; ++i)
        message += QStringLiteral("The server answered with an error page. ");
    ErrorView view(&vm, &services, {message, false});
    view.resize(900, 600);
    view.show();
    // The label gets its final width and height from the layout, which needs the pending events
    // handled first.
    drainEvents();
    QLabel *label = view.messageLabel();
    EXPECT_LE(label->width(), 420);
    EXPECT_GT(label->width(), 300);
    // heightForWidth() is the height the wrapped text needs at this width; a smaller label would
    // cut off its last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The 1200 characters can't fit on a few lines of 420 pixels, so more than five line heights
    // shows that the text did wrap.
    EXPECT_GT(label->height(), 5 * label->fontMetrics().height());
}
