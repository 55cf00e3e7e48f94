// The forms inside their two hosts, the add-account sheet and the needs-setup
// pane, saving into the real rclone configuration: each host's presentation,
// the hand-over when the save succeeds, a sheet that drops the form from
// inside the save's own finishing step, and window grabs of both.
#include "FormTestSupport.h"

#include "ContentView/AddAccountSheet.h"
#include "ContentView/NeedsSetupView.h"
#include "forms/NativeCredentialOnboardingContent.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"

#include "support/FakeViewModel.h"
#include "support/ProcessTree.h"
#include "support/RecordingPlatformServices.h"

#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// The sheet or pane is a local of each test, so it is gone before TearDown runs, while the
// sandbox, view model and services it used are still alive.
class FormHosts : public ::testing::Test {
protected:
    // Runs after each test body to check that no child process was left behind by the work the
    // form started.
    void TearDown() override { settleAndExpectNoDescendants(); }

    FormSandbox sandbox;
    FakeViewModel vm;
    RecordingPlatformServices services;
};

} // namespace

// Checks that a form may be taken away in the middle of its own save: the value must still reach
// the configuration and the sheet must return to its catalogue.
TEST_F(FormHosts, TheAddAccountSheetsFormSavesAndTheSheetDropsItFromTheFinishingStep)
{
    // The pending values are set before the sheet is built, so it opens on the form and not on the
    // catalogue.
    vm.setAddAccountPendingRemoteName(QStringLiteral("ftp"));
    vm.setAddAccountPendingRcloneType(QStringLiteral("ftp"));
    vm.setAddAccountPendingNativeKind(NativeCredentialOnboardingKind::ftp());
    // Like the view model: completing the account clears the pending form,
    // which makes the sheet drop it while the save is still on the stack.
    vm.onCall = [this](const FakeViewModelCall &call) {
        if (call.name == QStringLiteral("completeNativeAddAccount")) {
            vm.setAddAccountPendingNativeKind(std::nullopt);
            vm.setAddAccountPendingRemoteName(std::nullopt);
            vm.setAddAccountPendingRcloneType(std::nullopt);
        }
    };
    AddAccountSheet sheet(&vm, &services);
    sheet.open();
    auto *content = sheet.findChild<NativeCredentialOnboardingContent *>();
    ASSERT_NE(content, nullptr);
    // A QPointer turns null when the form is destroyed, which the check after the save relies on;
    // a plain pointer would dangle there.
    QPointer<NativeCredentialForm> form = content->form();
    EXPECT_EQ(form->presentation(), NativeCredentialFormPresentation::AddAccountSheet);
    EXPECT_EQ(form->remoteName(), QStringLiteral("ftp"));
    EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Save and add account"));
    ASSERT_TRUE(spinUntil([&] { return form->hasAppeared(); }));
    typeInto(fieldTitled(form, QStringLiteral("Host")), QStringLiteral("files.example"));
    typeInto(fieldTitled(form, QStringLiteral("Username")), QStringLiteral("me"));
    clickSave(form);
    ASSERT_TRUE(spinUntil([&] { return vm.callCount(QStringLiteral("completeNativeAddAccount")) == 1; },
                          std::chrono::seconds(60)));
    // Objects handed to deleteLater go away only when their deferred-delete events are handled, so
    // the null check has to come after this.
    runDeferredDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(sheet.shownContent(), AddAccountSheetRules::Content::Catalogue);
    // Read from the configuration once the form is gone, so the value cannot come from the widget.
    EXPECT_EQ(configValue(QStringLiteral("ftp"), "host"), QStringLiteral("files.example"));
    EXPECT_EQ(vm.calls().back().args, QStringList{QStringLiteral("ftp")});
}

TEST_F(FormHosts, TheNeedsSetupPanesFormFinishesTheSetUpOfItsAccount)
{
    // The section has a type and a host but no user, so the form has something to load and
    // something left to ask for.
    sandbox.writeConfig("[nas]\ntype = sftp\nhost = nas.local\n");
    const ProviderPtr nas = CloudServiceCatalog::adapter("nas", "sftp", std::nullopt, std::nullopt, false);
    vm.setProviders({nas});
    NeedsSetupView pane(nas, &vm, &services);
    pane.resize(700, 720);
    pane.show();
    NativeCredentialOnboardingContent *content = nullptr;
    // The predicate assigns as it tests: the wait ends when the search finds a content widget, and
    // the pointer is then ready for use.
    ASSERT_TRUE(spinUntil([&] { return (content = pane.findChild<NativeCredentialOnboardingContent *>()); }));
    NativeCredentialForm *form = content->form();
    EXPECT_EQ(form->presentation(), NativeCredentialFormPresentation::NeedsSetup);
    EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Save and start scanning"));
    // Typing starts only after the saved host is shown, so the form has loaded its values before
    // the test adds its own.
    ASSERT_TRUE(spinUntil([&] { return fieldTitled(form, QStringLiteral("Host"))->text() == "nas.local"; }));
    // Centred in the pane, as wide as a form may be.
    EXPECT_EQ(content->width(), NativeCredentialForm::kMaximumWidth);

    typeInto(fieldTitled(form, QStringLiteral("Username")), QStringLiteral("me"));
    typeInto(fieldTitled(form, QStringLiteral("Password (if not using a key)")), QStringLiteral("pw"));
    // Saving an image does not create folders, so the directory has to exist first. The grab comes
    // before the save to show the filled form.
    QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
    EXPECT_TRUE(pane.grab().save(QStringLiteral(MT_SCREENS_DIR "/form_in_needs_setup.png")));
    clickSave(form);
    ASSERT_TRUE(spinUntil([&] { return vm.callCount(QStringLiteral("finishSetup")) == 1; }, std::chrono::seconds(60)));
    // The set-up must be finished for the same provider the pane was opened with.
    EXPECT_EQ(vm.calls().back().provider, nas);
    // The new user lands in the existing [nas] section.
    EXPECT_EQ(configValue(QStringLiteral("nas"), "user"), QStringLiteral("me"));
}

// The remote is named r2 but its rclone type is s3; the variant in the native kind is what selects
// Cloudflare R2.
TEST_F(FormHosts, WindowGrabOfTheAddAccountSheetWithAForm)
{
    vm.setAddAccountPendingRemoteName(QStringLiteral("r2"));
    vm.setAddAccountPendingRcloneType(QStringLiteral("s3"));
    vm.setAddAccountPendingNativeKind(NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2));
    AddAccountSheet sheet(&vm, &services);
    sheet.resize(560, 760);
    sheet.open();
    auto *content = sheet.findChild<NativeCredentialOnboardingContent *>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(spinUntil([&] { return content->form()->hasAppeared(); }));
    // Handles events still waiting, such as layout and paint, so the grab shows the settled sheet.
    drainEvents();
    QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
    EXPECT_TRUE(sheet.grab().save(QStringLiteral(MT_SCREENS_DIR "/form_in_add_account_sheet.png")));
}
