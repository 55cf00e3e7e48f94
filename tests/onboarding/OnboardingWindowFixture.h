// The fixture of the window tests: the real window over the real view model,
// sandboxed and offline, with the application's web engine and a desktop that
// only records what it is asked to open. Helpers click accounts in the
// sidebar, find the pane shown and save grabs into build/screens/.
#pragma once

#include "ContentView/MainWindow.h"
#include "ContentView/NeedsSetupView.h"
#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarView.h"
#include "viewmodel/ScannerViewModel.h"
#include "web/WebEnginePlatformServices.h"

#include "OnboardingTestSupport.h"
#include "PrivateMounts.h"
#include "support/ProcessTree.h"
#include "support/RecordingXdgOpen.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/SidebarClicks.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QListView>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace mt::test {

// The application's services with the real web engine, but nothing opened,
// revealed or copied on the desktop: those requests are only recorded.
class WindowServices : public WebEnginePlatformServices {
public:
    void openUrl(const QUrl &url) override { opened << url; }
    void revealInFileManager(const QUrl &url) override { revealed << url; }
    void copyToClipboard(const QString &text) override { copied << text; }
    QList<QUrl> opened;
    QList<QUrl> revealed;
    QStringList copied;
};

inline const QString kWebEngineHelper =
    QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");

class OnboardingWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        vm.reset();
        runDeferredDeletes();
        EXPECT_FALSE(xdgOpen.wasCalled());
        expectNoDescendants({kWebEngineHelper});
    }

    // A new volume (a tmpfs in the test's own mount namespace) at a folder of
    // the sandbox, holding a few generated folders; `bytes` is their total.
    std::unique_ptr<ScopedTmpfs> mountGeneratedVolume(const QString &name, int64_t &bytes)
    {
        const QString folder = sandbox.makeDir(name);
        auto volume = std::make_unique<ScopedTmpfs>(folder);
        bytes = 0;
        if (!volume->isMounted())
            return volume;
        for (int d = 0; d < 5; ++d) {
            QDir().mkpath(folder + QStringLiteral("/dir%1").arg(d));
            for (int f = 0; f <= d; ++f) {
                const QByteArray content((d + 1) * 10000 + f, 'x');
                QFile file(folder + QStringLiteral("/dir%1/file%2.bin").arg(d).arg(f));
                if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
                    bytes += content.size();
            }
        }
        return volume;
    }

    void writeConfig(const QByteArray &text)
    {
        sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), text);
    }
    // The window on a fresh view model; returns once the account list is in.
    void open()
    {
        // The view model opens rclone's pages through the desktop, as the program's does.
        ScannerViewModel::Seams seams;
        seams.openURL = [this](const QUrl &url) { services.openUrl(url); };
        vm = std::make_unique<ScannerViewModel>(std::move(seams));
        window = std::make_unique<MainWindow>(vm.get(), &services);
        window->resize(1100, 720);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return !vm->providers().isEmpty(); }, std::chrono::seconds(30)));
    }
    // Clicks the account's row in the sidebar (opening "More" when it is there).
    void clickAccount(const QString &remoteID) { clickSidebarAccount(window->sidebar(), remoteID); }
    // The pane shown now (a replaced one may wait for its deferred deletion).
    NeedsSetupView *needsSetupView() const
    {
        for (NeedsSetupView *view : window->findChildren<NeedsSetupView *>())
            if (view->isVisible())
                return view;
        return nullptr;
    }

    // The window, and a sheet over it when one is open, into build/screens/.
    void grab(const QString &name, QWidget *sheet = nullptr)
    {
        QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
        drainEvents();
        const QString base = QStringLiteral(MT_SCREENS_DIR "/window_") + name;
        EXPECT_TRUE(window->grab().save(base + QStringLiteral(".png")));
        if (sheet)
            EXPECT_TRUE(sheet->grab().save(base + QStringLiteral("_sheet.png")));
        // On a real X server the whole screen shows the sheet where it sits.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(base + QStringLiteral("_screen.png"));
    }

    Sandbox sandbox;
    ScopedEnv env;
    // rclone and the web engine may try a desktop browser: xdg-open only records.
    RecordingXdgOpen xdgOpen{sandbox, env};
    WindowServices services;
    std::unique_ptr<ScannerViewModel> vm;
    std::unique_ptr<MainWindow> window;
};

} // namespace mt::test
