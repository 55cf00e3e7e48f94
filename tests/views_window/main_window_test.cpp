/*
 * Checks the main window from outside: title, sizes, toolbar, sign-in addresses, volume picker and
 * activation. Tests set properties of a fake view model, the window reacts, and the calls it makes
 * back are counted by name. Opened addresses land in a recording services object instead of a
 * browser. Some reactions wait for the event loop, so those tests drain events before they look.
 * The last test saves pictures of several states.
 */
#include "ContentView/MainWindow.h"

#include "ContentView/DetailArea.h"
#include "ContentView/KeyWindowActivator.h"
#include "ContentView/SidebarView.h"

#include "WindowTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include "diagnostics/ScanUISettings.h"

#include <QAction>
#include <QDir>
#include <QDialog>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// make() is separate so that a test can prepare the view model before the window reads it. The
// window is declared last and therefore destroyed first, while the objects it points to still
// exist.
struct Window {
    FakeViewModel vm;
    RecordingPlatformServices services;
    std::unique_ptr<MainWindow> window;
    void make() { window = std::make_unique<MainWindow>(&vm, &services); }
};

} // namespace

TEST(MainWindow, TitleFollowsTheActiveAccount)
{
    // The name is a setting shared by the whole process, so it is set before the window is made
    // and stays set after this test.
    ScanUISettings::appShortName = QStringLiteral("Marblethorne");
    Window w;
    w.make();
    EXPECT_EQ(w.window->windowTitle(), "Marblethorne");
    struct Case {
        ProviderPtr provider;
        const char *title;
    };
    // Configured remotes show the service name with their own in brackets, placeholders the
    // service name alone. alias shows its bare type, and no provider brings the app name back.
    const Case cases[] = {
        {remote("gdrive", "drive"), "Google Drive (gdrive)"},
        {placeholder("dropbox", "dropbox"), "Dropbox"},
        {remote("photos", "alias"), "alias (photos)"},
        {nullptr, "Marblethorne"},
    };
    for (const Case &c : cases) {
        w.vm.setActiveProvider(c.provider);
        EXPECT_EQ(w.window->windowTitle(), c.title);
    }
}

TEST(MainWindow, LoadsTheAccountListOnceWhenShown)
{
    Window w;
    w.make();
    EXPECT_EQ(w.vm.callCount("refreshProviders"), 0);
    w.window->show();
    drainEvents();
    EXPECT_EQ(w.vm.callCount("refreshProviders"), 1);
    EXPECT_EQ(w.vm.callCount("selectProvider"), 0) << "nothing is scanned until the user picks";
}

TEST(MainWindow, HasItsMinimumSizeAndOneFixedToolbar)
{
    Window w;
    w.make();
    w.window->show();
    // 400 x 300 is below the minimum, so the window has to refuse it for the size checks to hold.
    w.window->resize(400, 300);
    drainEvents();
    EXPECT_GE(w.window->centralWidget()->width(), 900);
    EXPECT_GE(w.window->centralWidget()->height(), 600);
    EXPECT_GE(w.window->sidebar()->minimumWidth(), 180);
    QList<QToolBar *> bars = w.window->findChildren<QToolBar *>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_FALSE(bars[0]->isMovable());
    EXPECT_EQ(bars[0]->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QStringList texts;
    for (QAction *a : bars[0]->actions())
        if (!a->text().isEmpty())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Add account", "Refresh accounts", "Cancel"}));
}

TEST(MainWindow, OpensEachLaterSignInAddressOnceAndAcknowledgesIt)
{
    Window w;
    // Set before make(), so the window finds the address rather than seeing it arrive.
    w.vm.setOauthBrowserURL(QUrl("https://accounts.example/already-there"));
    w.make();
    w.window->show();
    drainEvents();
    EXPECT_TRUE(w.services.openedUrls.isEmpty()) << "an address present at start is not opened";
    EXPECT_EQ(w.vm.callCount("acknowledgeOAuthBrowserOpened"), 0);

    // The real view model clears the address when it is acknowledged.
    w.vm.onCall = [&](const FakeViewModelCall &c) {
        // The clearing happens inside the window's own reaction to the new address, so the window
        // has to cope with a nested change to nothing.
        if (c.name == "acknowledgeOAuthBrowserOpened")
            w.vm.setOauthBrowserURL(std::nullopt);
    };
    w.vm.setOauthBrowserURL(QUrl("https://accounts.example/sign-in?state=1"));
    EXPECT_EQ(w.services.openedUrls, QList<QUrl>{QUrl("https://accounts.example/sign-in?state=1")});
    EXPECT_EQ(w.vm.callCount("acknowledgeOAuthBrowserOpened"), 1);
    EXPECT_FALSE(w.vm.oauthBrowserURL());

    // The same address reported again is opened again; a change to nothing opens nothing.
    w.vm.setOauthBrowserURL(QUrl("https://accounts.example/sign-in?state=1"));
    EXPECT_EQ(w.services.openedUrls.size(), 2);
    EXPECT_EQ(w.vm.callCount("acknowledgeOAuthBrowserOpened"), 2);
}

TEST(MainWindow, TheVolumePickerFollowsItsFlagAndADismissalOnlyLowersIt)
{
    Window w;
    w.make();
    w.window->show();
    // The remote is set before the flag, because raising the flag makes the picker appear at once.
    w.vm.setPendingLocalDiskPickerRemoteID(QStringLiteral("local"));
    w.vm.setShowLocalVolumePicker(true);
    QPointer<QDialog> sheet = w.window->localVolumePicker();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Forgetting the calls so far leaves only those caused by the dismissal; the exact list shows
    // that no account or volume is chosen.
    w.vm.clearCalls();
    sheet->reject();  // the window manager closed it
    EXPECT_EQ(w.vm.callNames(), QStringList{"setShowLocalVolumePicker"});
    EXPECT_FALSE(w.vm.showLocalVolumePicker());
    drainEvents();
    deleteLaterNow();
    EXPECT_FALSE(sheet);
}

TEST(MainWindow, TheActivatorPromotesOnceAndGivesUpAfterThirtyWindowlessCalls)
{
    {
        // The counter is captured by reference, so it is declared before the activator and
        // outlives it.
        int promotions = 0;
        KeyWindowActivator ready([] { return true; }, [&] { ++promotions; }, nullptr);
        ready.update();
        ready.update();
        drainEvents();
        EXPECT_EQ(promotions, 1);
        EXPECT_TRUE(ready.didPromote());
        EXPECT_EQ(ready.retryCount(), 0) << "promoted at once: no retry";
    }
    {
        int probes = 0, promotions = 0;
        KeyWindowActivator never([&] { ++probes; return false; }, [&] { ++promotions; }, nullptr);
        never.update();
        // One update() leads to 30 looks through the event loop. 100 passes are far more than
        // needed, so a missing limit would show up as a count above 30.
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(probes, 30);
        EXPECT_EQ(never.retryCount(), 30);
        EXPECT_EQ(promotions, 0);
        never.update();  // an update after giving up still counts and schedules nothing
        drainEvents();
        EXPECT_EQ(probes, 31);
    }
    {
        // The window appears on the fifth look.
        int probes = 0, promotions = 0;
        // True on the fifth look alone. A sixth would raise probes to 6, so the count also proves
        // that looking stops after promotion.
        KeyWindowActivator later([&] { return ++probes == 5; }, [&] { ++promotions; }, nullptr);
        later.update();
        later.update();  // an update of its own uses the same budget
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(promotions, 1);
        EXPECT_EQ(probes, 5);
    }
}

TEST(MainWindow, ShowingTheWindowActivatesIt)
{
    Window w;
    w.make();
    w.window->show();
    // Activation may need several turns of the event loop, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(spinUntil([&] { return w.window->keyWindowActivator()->didPromote(); }, std::chrono::seconds(5)));
    w.window->showMinimized();
    w.window->bringToFront();
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_FALSE(w.window->isMinimized());
}

// Not a check: the window in a few states, for people to look at.
TEST(MainWindow, ScreensAreWritten)
{
    Window w;
    const ProviderPtr drive = remote("gdrive", "drive");
    const ProviderPtr photos = remote("photos", "alias");
    w.vm.setConfiguredRemoteNames({"gdrive", "photos", "work"});
    w.vm.setBackendTypesPresentInRclone({"drive", "alias", "onedrive"});
    w.vm.setSidebarRemoteReadyForUse({{"gdrive", true}, {"photos", true}});
    w.vm.setProviders({drive, placeholder("dropbox", "dropbox"), remote("work", "onedrive"),
                       placeholder("localdisk", "local"), placeholder("s3", "s3"), placeholder("r2", "s3"),
                       placeholder("sftp", "sftp"), photos});
    w.make();
    w.window->resize(1000, 640);
    w.window->show();
    drainEvents();
    QDir().mkpath(MT_SCREENS_DIR);
    auto save = [&](const char *name) {
        // Pending updates have to be handled before the grab, or the picture could show the
        // previous state.
        drainEvents();
        EXPECT_TRUE(w.window->grab().save(QStringLiteral(MT_SCREENS_DIR "/") + name));
    };
    save("fake_idle.png");
    w.window->sidebar()->toggleMore();
    w.vm.setActiveProvider(photos);
    w.vm.setRemoteIDsLoading({"photos"});
    w.vm.setState(PaneLoadingCache{"photos", 0.42});
    // Gives the unfolded sidebar and the new state 300 ms of running events before the picture.
    QTest::qWait(300);
    save("fake_more_loading.png");
    // The loading mark is taken off before the finished state, so the two do not appear together
    // in the picture.
    w.vm.setRemoteIDsLoading({});
    w.vm.setState(PaneDone{smallTree("photos", 123456789), QDateTime::currentDateTimeUtc(), int64_t(500000000)});
    save("fake_done.png");
    w.vm.setActiveProvider(drive);
    w.vm.setState(PaneError{{"The access token has expired; sign in again.", true}});
    w.vm.setMainFlowSignInURL(QUrl("https://accounts.example/"));
    save("fake_error.png");
}
