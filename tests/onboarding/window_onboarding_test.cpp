// The real window over the real view model, sandboxed and offline: what a
// user meets when an account needs set-up, and a local volume picked and
// scanned to the end. Run by CTest under xvfb-run when it is installed (a
// real X server), else offscreen; window grabs go to build/screens/.
#include "OnboardingWindowFixture.h"

#include "VolumePickerSheet.h"

using namespace mt;
using namespace mt::test;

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
    int64_t bytes = 0;
    const auto volume = mountGeneratedVolume(QStringLiteral("Backup Disk"), bytes);
    ASSERT_TRUE(volume->isMounted()) << volume->error().toStdString();
    const QString folder = sandbox.path(QStringLiteral("Backup Disk"));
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
