// The real window over the real view model, sandboxed and offline: what a
// user meets when an account needs set-up, and a local volume picked and
// scanned to the end. Run by CTest under xvfb-run when it is installed (a
// real X server), else offscreen; window grabs go to build/screens/.
#include "ContentView/MainWindow.h"
#include "ContentView/NeedsSetupView.h"
#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarView.h"
#include "VolumePickerSheet.h"
#include "viewmodel/ScannerViewModel.h"
#include "web/WebEnginePlatformServices.h"

#include "OnboardingTestSupport.h"
#include "PrivateMounts.h"
#include "support/ProcessTree.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QListView>
#include <QScreen>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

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

const QString kWebEngineHelper =
    QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");

class OnboardingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // rclone and the web engine may try a desktop browser: xdg-open only records.
        const QString bin = sandbox.makeDir(QStringLiteral("bin"));
        sandbox.writeFile(QStringLiteral("bin/xdg-open"),
                          "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(sandbox.path("xdg-open.log")) + "'\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.set("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    }
    void TearDown() override
    {
        window.reset();
        vm.reset();
        runDeferredDeletes();
        EXPECT_FALSE(QFile::exists(sandbox.path(QStringLiteral("xdg-open.log"))));
        expectNoDescendants({kWebEngineHelper});
    }

    void writeConfig(const QByteArray &text)
    {
        sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), text);
    }
    // The window on a fresh view model; returns once the account list is in.
    void open()
    {
        vm = std::make_unique<ScannerViewModel>();
        window = std::make_unique<MainWindow>(vm.get(), &services);
        window->resize(1100, 720);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return !vm->providers().isEmpty(); }, std::chrono::seconds(30)));
    }
    // Clicks the account's row in the sidebar (opening "More" when it is there).
    void clickAccount(const QString &remoteID)
    {
        SidebarView *sidebar = window->sidebar();
        if (sidebar->model()->rowOf(remoteID) < 0 && !sidebar->moreExpanded())
            sidebar->toggleMore();
        ASSERT_TRUE(spinUntil([&] { return sidebar->model()->rowOf(remoteID) >= 0; })) << remoteID.toStdString();
        const QModelIndex index = sidebar->model()->index(sidebar->model()->rowOf(remoteID), 0);
        sidebar->list()->scrollTo(index);
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, sidebar->list()->visualRect(index).center());
    }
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
    WindowServices services;
    std::unique_ptr<ScannerViewModel> vm;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(OnboardingWindow, AccountsThatAreNotReadyShowTheirWayOfSettingUp)
{
    // An sftp remote without a host, and the Drive placeholder of the catalogue.
    writeConfig("[nas]\ntype = sftp\n");
    open();

    clickAccount(QStringLiteral("nas"));
    ASSERT_TRUE(spinUntil([&] {
        return needsSetupView() && needsSetupView()->shownContent() == NeedsSetupViewRules::Content::NativeForm;
    }));
    NeedsSetupView *pane = needsSetupView();
    EXPECT_EQ(pane->provider()->remoteID(), QStringLiteral("nas"));
    EXPECT_TRUE(pane->findChild<QWidget *>(QStringLiteral("NativeCredentialOnboardingContent")));
    EXPECT_TRUE(showsLabel(pane, QStringLiteral("Enter host, user, and either a password or an SSH private key file.")));
    grab(QStringLiteral("needs_setup_sftp"));

    clickAccount(QStringLiteral("gdrive"));
    ASSERT_TRUE(spinUntil([&] {
        return needsSetupView() && needsSetupView()->provider()->remoteID() == QLatin1String("gdrive")
               && needsSetupView()->shownContent() == NeedsSetupViewRules::Content::BrowserSignIn;
    }));
    EXPECT_EQ(shownButtonTexts(needsSetupView()->contentView()),
              (QStringList{"Sign in in browser\u2026", "Open full configuration website\u2026"}));
    EXPECT_TRUE(showsLabel(needsSetupView(), QStringLiteral("Google Drive isn't connected")));
    grab(QStringLiteral("needs_setup_drive"));
}

TEST_F(OnboardingWindow, ALocalVolumeIsPickedAndScannedToTheEnd)
{
    if (!inPrivateMounts())
        GTEST_SKIP() << "needs a private mount namespace (root): " << privateMountsFailure().toStdString();
    const QString folder = sandbox.makeDir(QStringLiteral("Backup Disk"));
    ScopedTmpfs volume(folder);
    ASSERT_TRUE(volume.isMounted()) << volume.error().toStdString();
    int64_t bytes = 0;
    for (int d = 0; d < 5; ++d) {
        for (int f = 0; f <= d; ++f) {
            const QByteArray content((d + 1) * 10000 + f, 'x');
            QDir().mkpath(folder + QStringLiteral("/dir%1").arg(d));
            QFile file(folder + QStringLiteral("/dir%1/file%2.bin").arg(d).arg(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
            bytes += content.size();
        }
    }
    writeConfig("[localdisk]\ntype = local\n");
    open();

    clickAccount(QStringLiteral("localdisk"));
    ASSERT_TRUE(spinUntil([&] { return window->localVolumePicker() != nullptr; }));
    auto *picker = qobject_cast<LocalVolumePickerSheet *>(window->localVolumePicker());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(spinUntil([&] { return !picker->isLoading(); }, std::chrono::seconds(30)));
    // Nothing saved yet: the startup disk is preselected.
    EXPECT_EQ(picker->selection(), QStringLiteral("scan:/"));

    const QString mountPath = QFileInfo(folder).canonicalFilePath();
    picker->list()->setFocus();
    QTest::keyClicks(picker->list(), QStringLiteral("Backup"));
    ASSERT_EQ(picker->selection(), QStringLiteral("scan:") + mountPath);
    grab(QStringLiteral("volume_picker"), picker);

    QTest::keyClick(picker->list(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return isDonePane(vm->state()); }, std::chrono::seconds(60)));
    EXPECT_EQ(window->localVolumePicker(), nullptr);
    const auto &done = std::get<PaneDone>(vm->state());
    EXPECT_EQ(done.root->path(), mountPath);
    EXPECT_GE(done.root->size(), bytes);
    EXPECT_EQ(vm->savedLocalScanPath(QStringLiteral("localdisk")), mountPath);
    grab(QStringLiteral("local_scan_done"));
}
