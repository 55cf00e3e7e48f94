// Grabs of the onboarding views in their main states, over the fake view
// model, into build/screens/ for looking at (the texts and rules are tested
// elsewhere; this checks only that each grab is made).
#include "ContentView/AddAccountSheet.h"
#include "ContentView/NeedsSetupView.h"
#include "ContentView/WebConfigSheet.h"
#include "VolumePickerSheet.h"

#include "OnboardingTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/ProcessTree.h"
#include "support/RecordingPlatformServices.h"
#include "support/Sandbox.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// Uses EXPECT, not ASSERT, so one failed grab is reported by its name and the states after it are
// still grabbed. The name goes into the file name: "volume_picker" becomes
// onboarding_volume_picker.png.
void save(QWidget &widget, const char *name)
{
    // QPixmap::save does not create directories, so the folder must exist first; mkpath also
    // succeeds when it is already there.
    QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
    drainEvents();
    EXPECT_TRUE(widget.grab().save(QStringLiteral(MT_SCREENS_DIR "/onboarding_") + QLatin1String(name)
                                   + QStringLiteral(".png")))
        << name;
}

} // namespace

TEST(OnboardingScreens, AddAccountSheetStates)
{
    FakeViewModel vm;
    RecordingPlatformServices services;
    AddAccountSheet sheet(&vm, &services);
    sheet.resize(560, 640);
    sheet.show();
    save(sheet, "add_account_catalogue");
    vm.setAddAccountPendingRemoteName(QStringLiteral("gdrive"));
    vm.setAddAccountPendingRcloneType(QStringLiteral("drive"));
    vm.setAddAccountGuidedRunning(true);
    save(sheet, "add_account_spinner");
    // One sheet walks through all the states, so each step undoes what the last one set: the
    // running flag is lowered before the error is put up.
    vm.setAddAccountGuidedRunning(false);
    vm.setAddAccountSignInURL(QUrl(QStringLiteral("http://127.0.0.1:53682/auth?state=x")));
    vm.setAddAccountError(QStringLiteral("The provider did not confirm access\u2014usually the browser tab was closed "
                                         "before finishing, or access was not approved."));
    save(sheet, "add_account_error");
    // The error is cleared before the page address is set, so that the gate is grabbed without it.
    // The sign-in address from the step before stays set.
    vm.setAddAccountError(std::nullopt);
    vm.setAddAccountWebURL(QUrl(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D")));
    save(sheet, "add_account_gate");
    vm.setAddAccountWebURL(std::nullopt);
    vm.setAddAccountPendingRemoteName(QStringLiteral("sftp"));
    vm.setAddAccountPendingNativeKind(NativeCredentialOnboardingKind::sftp());
    save(sheet, "add_account_native_form");
}

TEST(OnboardingScreens, NeedsSetupPanelsAndWebConfigSheet)
{
    // Declared first and so destroyed last, after the view model and the views that use it.
    Sandbox sandbox;
    // The only remote in the configuration is nas of type sftp, the same id and type as the second
    // view and the web sheet get; gdrive is not in it.
    sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), "[nas]\ntype = sftp\n");
    FakeViewModel vm;
    RecordingPlatformServices services;
    {
        NeedsSetupView view(provider(QStringLiteral("gdrive"), QStringLiteral("drive"), true), &vm, &services);
        view.resize(760, 620);
        view.show();
        // Waits out the loading state. The ASSERT ends the test here on a timeout, before a grab
        // of the wrong state is made.
        ASSERT_TRUE(spinUntil([&] { return view.shownContent() != NeedsSetupViewRules::Content::Loading; }));
        vm.setMainFlowSignInURL(QUrl(QStringLiteral("http://127.0.0.1:53682/auth?state=x")));
        save(view, "needs_setup_browser");
        vm.setIsGuidedConnectRunning(true);
        save(view, "needs_setup_connecting");
        vm.setIsGuidedConnectRunning(false);
    }
    {
        // The block above has already destroyed the first view, so only this one follows the
        // shared view model.
        NeedsSetupView view(provider(QStringLiteral("nas"), QStringLiteral("sftp")), &vm, &services);
        view.resize(760, 620);
        view.show();
        ASSERT_TRUE(spinUntil([&] { return view.shownContent() != NeedsSetupViewRules::Content::Loading; }));
        save(view, "needs_setup_native");
    }
    WebConfigSheet sheet(provider(QStringLiteral("nas"), QStringLiteral("sftp")), &vm, &services);
    sheet.resize(680, 600);
    sheet.show();
    // No page address has been set on the view model yet, which is what makes this the waiting
    // state.
    save(sheet, "web_config_waiting");
    vm.setWebConfigURL(QUrl(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D")));
    save(sheet, "web_config_gate");
    // Runs while the sheet and the view model are still alive, so a child process of theirs would
    // not be hidden by their clean-up.
    expectNoDescendants();
}

TEST(OnboardingScreens, VolumePicker)
{
    FakeViewModel vm;
    vm.setPendingLocalDiskPickerRemoteID(QStringLiteral("localdisk"));
    // Only the view model is passed, so the sheet falls back on its default arguments here instead
    // of a made-up mount table.
    LocalVolumePickerSheet sheet(&vm);
    sheet.resize(560, 500);
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return !sheet.isLoading(); }));
    save(sheet, "volume_picker");
}
