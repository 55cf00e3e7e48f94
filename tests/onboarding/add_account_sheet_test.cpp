// The add-account sheet driven by the fake view model: what it shows for each
// state of the flow, which operation each control calls, and that what the
// user works in keeps its identity while the view model publishes.
#include "ContentView/AddAccountSheet.h"

#include "ContentView/RcloneLocalConfigBrowserGate.h"
#include "OnboardingTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/RecordingPlatformServices.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using Content = mt::AddAccountSheetRules::Content;

namespace {

// The two addresses play different parts. Publishing kPage brings up the gate with Cancel and
// Done, while kSignIn just gives the error box an address to open again and leaves the content
// alone.
const QUrl kPage(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));
const QUrl kSignIn(QStringLiteral("http://127.0.0.1:53682/auth?state=x"));

// The sheet keeps pointers to the view model and the services, so it is declared last: it is built
// after them and destroyed before them. GoogleTest makes a new fixture object for each test, so
// published state and recorded calls do not carry over.
class AddAccountSheetTest : public ::testing::Test {
protected:
    // Collects the shown buttons in the fixed order Cancel, Done, Close, whatever their layout on
    // screen. headerButton must return a widget for all three actions, hidden ones included,
    // because the result is used without a null check.
    QStringList headerButtons() const
    {
        QStringList out;
        for (auto a : {AddAccountSheetRules::HeaderAction::Cancel, AddAccountSheetRules::HeaderAction::Done,
                       AddAccountSheetRules::HeaderAction::Close})
            if (sheet.headerButton(a)->isVisibleTo(&sheet))
                out << sheet.headerButton(a)->text();
        return out;
    }
    bool errorShown() const { return sheet.errorBox()->isVisibleTo(&sheet); }

    FakeViewModel vm;
    RecordingPlatformServices services;
    AddAccountSheet sheet{&vm, &services};
};

} // namespace

// The steps build on each other: each one publishes only what changes, and everything set earlier
// stays pending, so they cannot be reordered or run alone. The checks follow each publish without
// running the event loop, so the sheet has to update within the setter calls.
TEST_F(AddAccountSheetTest, FollowsTheFlowStateByState)
{
    sheet.show();
    EXPECT_GE(sheet.minimumWidth(), 520);
    EXPECT_GE(sheet.minimumHeight(), 560);

    struct Step {
        const char *what;
        std::function<void()> publish;
        Content content;
        QStringList header;
        bool error;
    };
    const Step steps[] = {
        {"just opened", [] {}, Content::Catalogue, {"Close"}, false},
        {"a browser service picked",
         [&] {
             vm.setAddAccountPendingRemoteName(QStringLiteral("gdrive"));
             vm.setAddAccountPendingRcloneType(QStringLiteral("drive"));
             vm.setAddAccountGuidedRunning(true);
         },
         Content::Spinner, {"Close"}, false},
        {"the sign-in failed",
         [&] {
             vm.setAddAccountGuidedRunning(false);
             vm.setAddAccountSignInURL(kSignIn);
             vm.setAddAccountError(QStringLiteral("Sign-in with the cloud provider did not complete."));
         },
         Content::Catalogue, {"Close"}, true},
        {"retrying", [&] { vm.setAddAccountGuidedRunning(true); }, Content::Spinner, {"Close"}, true},
        {"the page is needed",
         [&] {
             // The set-up has to stop first, since a running one with no kind pending would show
             // the spinner over the gate.
             vm.setAddAccountGuidedRunning(false);
             vm.setAddAccountError(std::nullopt);
             vm.setAddAccountWebURL(kPage);
         },
         Content::Gate, {"Cancel", "Done"}, false},
        {"a native service picked",
         [&] {
             // Clearing the page takes Done out of the header, as a native form with a page would
             // show both Cancel and Done.
             vm.setAddAccountWebURL(std::nullopt);
             vm.setAddAccountSignInURL(std::nullopt);
             vm.setAddAccountPendingRemoteName(QStringLiteral("sftp"));
             vm.setAddAccountPendingRcloneType(QStringLiteral("sftp"));
             vm.setAddAccountPendingNativeKind(NativeCredentialOnboardingKind::sftp());
         },
         Content::NativeForm, {"Cancel"}, false},
        {"its empty remote could not be made",
         [&] {
             // Withdrawing the kind alone is enough to remove the form, which needs both a name
             // and a kind. With no page and no running set-up the sheet falls back to the
             // catalogue, and the header changes from Cancel to Close.
             vm.setAddAccountPendingNativeKind(std::nullopt);
             vm.setAddAccountError(QStringLiteral("Something went wrong while connecting this account."));
         },
         Content::Catalogue, {"Close"}, true},
    };
    for (const Step &step : steps) {
        step.publish();
        EXPECT_EQ(sheet.shownContent(), step.content) << step.what;
        EXPECT_EQ(headerButtons(), step.header) << step.what;
        EXPECT_EQ(errorShown(), step.error) << step.what;
        // Checks that the label shows what the rule gives for the current state; the wording
        // itself is pinned by the subtitle tests of the rules.
        EXPECT_EQ(sheet.subtitleLabel()->text(),
                  AddAccountSheetRules::subtitle(AddAccountSheetRules::Inputs::from(vm)))
            << step.what;
    }
    // The last error came with no native form pending: "finish signing in".
    EXPECT_EQ(sheet.errorTitleLabel()->text(), QStringLiteral("Couldn\u2019t finish signing in"));
    EXPECT_EQ(sheet.errorMessageLabel()->text(),
              QStringLiteral("Something went wrong while connecting this account."));
    EXPECT_TRUE(sheet.tryAgainButton()->isVisibleTo(&sheet));   // name and type still pending
    // The native step cleared the sign-in address, so there is no page left to open again.
    EXPECT_FALSE(sheet.openSignInAgainButton()->isVisibleTo(&sheet));
}

TEST_F(AddAccountSheetTest, TheCatalogueListsTheTwelveServicesAndPicksTheClickedOne)
{
    sheet.show();
    QStringList names;
    QList<QAbstractButton *> rows;
    // Rows are recognised by the "service:" prefix of their object names, which keeps the website
    // button out of the list.
    for (QAbstractButton *b : sheet.contentView()->findChildren<QAbstractButton *>()) {
        if (b->objectName().startsWith(QStringLiteral("service:"))) {
            names << b->text();
            rows << b;
        }
    }
    EXPECT_EQ(names, (QStringList{"Google Drive", "Dropbox", "OneDrive", "Local disk", "Amazon S3", "Cloudflare R2",
                                  "Google Cloud Storage", "Azure Blob Storage", "Box", "MEGA", "SFTP", "FTP"}));
    // Counting from zero, row 5 is "Cloudflare R2", so the call must carry the id "r2".
    click(rows[5]);
    // Stops the test when no call was recorded, because the next line reads the last one.
    ASSERT_EQ(vm.callCount(QStringLiteral("addAccountPickService")), 1);
    EXPECT_EQ(vm.calls().back().args, QStringList{QStringLiteral("r2")});

    auto *website = sheet.contentView()->findChild<QAbstractButton *>(QStringLiteral("openFullConfigurationWebsite"));
    ASSERT_TRUE(website);
    EXPECT_EQ(website->text(), QStringLiteral("Open full configuration website\u2026"));
    click(website);
    EXPECT_EQ(vm.callCount(QStringLiteral("openAddAccountAdvancedWebUI")), 1);
}

TEST_F(AddAccountSheetTest, HeaderAndErrorButtonsCallTheirOperations)
{
    sheet.show();
    click(sheet.headerButton(AddAccountSheetRules::HeaderAction::Close));
    // Cancel and Done need a page to be shown; until then the header has just Close.
    vm.setAddAccountWebURL(kPage);
    click(sheet.headerButton(AddAccountSheetRules::HeaderAction::Cancel));
    click(sheet.headerButton(AddAccountSheetRules::HeaderAction::Done));
    // Close and Cancel lead to the same operation, hence the repeated name. Nothing in this test
    // clears the page when Cancel is called, so Done is still there to be clicked after it.
    EXPECT_EQ(vm.callNames(), (QStringList{"cancelAddAccount", "cancelAddAccount", "completeAddAccount"}));

    vm.clearCalls();
    vm.setAddAccountWebURL(std::nullopt);
    vm.setAddAccountPendingRemoteName(QStringLiteral("gdrive"));
    vm.setAddAccountPendingRcloneType(QStringLiteral("drive"));
    vm.setAddAccountSignInURL(kSignIn);
    vm.setAddAccountError(QStringLiteral("boom"));
    click(sheet.openSignInAgainButton());
    // The address is opened through the platform services and not through the view model, which is
    // why the call list below holds the retry alone.
    EXPECT_EQ(services.openedUrls, QList<QUrl>{kSignIn});
    click(sheet.tryAgainButton());
    EXPECT_EQ(vm.callNames(), QStringList{"retryAddAccountOAuthFlow"});

    // While a sign-in runs the retry is shown but cannot be pressed.
    vm.setAddAccountGuidedRunning(true);
    EXPECT_TRUE(sheet.tryAgainButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.tryAgainButton()->isEnabled());
}

TEST_F(AddAccountSheetTest, AnErrorIsShownAsPlainText)
{
    sheet.show();
    const QString page = QStringLiteral("<html><body><img src=x onerror=alert(1)><b>502</b></body></html>");
    vm.setAddAccountError(page);
    // A QLabel left to detect the format itself could render this string as rich text. text()
    // returns the same string either way, so the format check is the one that proves the markup is
    // not interpreted.
    EXPECT_EQ(sheet.errorMessageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.errorMessageLabel()->text(), page);
}

TEST_F(AddAccountSheetTest, TheFormAndTheGateKeepTheirIdentityWhileTheViewModelPublishes)
{
    sheet.show();
    vm.setAddAccountPendingRemoteName(QStringLiteral("sftp"));
    vm.setAddAccountPendingNativeKind(NativeCredentialOnboardingKind::sftp());
    // A QPointer turns null when its widget is destroyed, so it can show both that the form was
    // kept and, later, that it is gone.
    QPointer<QWidget> form = sheet.contentView();
    ASSERT_EQ(sheet.shownContent(), Content::NativeForm);
    // Publishes that leave kind and name alone keep the form (and what was typed in it).
    vm.setAddAccountWebURL(kPage);
    vm.setAddAccountError(QStringLiteral("Enter host and username."));
    vm.setAddAccountGuidedRunning(true);
    EXPECT_EQ(sheet.contentView(), form.data());
    // The page adds Done to the header while the form stays, because a name with a kind ranks
    // above both the page and the running set-up.
    EXPECT_EQ(headerButtons(), (QStringList{"Cancel", "Done"}));
    EXPECT_EQ(sheet.errorTitleLabel()->text(), QStringLiteral("Couldn\u2019t save credentials"));
    EXPECT_FALSE(sheet.tryAgainButton()->isVisibleTo(&sheet));
    // Another remote name is another form.
    vm.setAddAccountPendingRemoteName(QStringLiteral("sftp_2"));
    // The replaced form may still exist at this point, waiting for its deferred deletion; the next
    // line runs those deletions, and then the pointer must be null.
    EXPECT_NE(sheet.contentView(), form.data());
    runDeferredDeletes();
    EXPECT_TRUE(form.isNull());

    // The set-up is stopped before the kind is withdrawn, otherwise the spinner would come up. The
    // page published earlier is still set, so the gate is what remains.
    vm.setAddAccountGuidedRunning(false);
    vm.setAddAccountPendingNativeKind(std::nullopt);
    ASSERT_EQ(sheet.shownContent(), Content::Gate);
    auto *gate = qobject_cast<RcloneLocalConfigBrowserGate *>(sheet.contentView());
    ASSERT_TRUE(gate);
    const QUrl restarted(QStringLiteral("http://127.0.0.1:6001/?login_token=dTI6cDI%3D"));
    vm.setAddAccountWebURL(restarted);
    // A new address must reach the existing gate through its url and not by building another gate.
    EXPECT_EQ(sheet.contentView(), gate);
    EXPECT_EQ(gate->url(), restarted);
}

TEST_F(AddAccountSheetTest, AClickWhoseCallReplacesTheContentLeavesNothingDangling)
{
    sheet.show();
    // The view model starts the sign-in inside the row's own click: the
    // catalogue holding that row goes away while its slot runs.
    vm.onCall = [&](const FakeViewModelCall &call) {
        // The handler changes the state while the click is still being handled, so the sheet swaps
        // its content with the clicked button's signal still on the stack.
        if (call.name == QLatin1String("addAccountPickService"))
            vm.setAddAccountGuidedRunning(true);
        if (call.name == QLatin1String("cancelAddAccount")) {
            vm.setAddAccountGuidedRunning(false);
            vm.setAddAccountWebURL(std::nullopt);
        }
    };
    QPointer<QWidget> catalogue = sheet.contentView();
    QAbstractButton *row = nullptr;
    for (QAbstractButton *b : catalogue->findChildren<QAbstractButton *>())
        if (b->objectName() == QLatin1String("service:gdrive"))
            row = b;
    ASSERT_TRUE(row);
    click(row);
    EXPECT_EQ(sheet.shownContent(), Content::Spinner);
    // The old catalogue may go only once the click has returned, since destroying it earlier would
    // delete the button that is still emitting. Running the deferred deletions here shows that it
    // does go and is not leaked.
    runDeferredDeletes();
    EXPECT_TRUE(catalogue.isNull());

    // The page is set while the set-up still runs, so the sheet goes from the spinner straight to
    // the gate without showing the catalogue in between.
    vm.setAddAccountWebURL(kPage);
    vm.setAddAccountGuidedRunning(false);
    QPointer<QWidget> gate = sheet.contentView();
    // Cancel runs the handler's second branch, which clears the page and so replaces the gate from
    // within the click. No name or kind is pending in this test, so the catalogue comes back.
    click(sheet.headerButton(AddAccountSheetRules::HeaderAction::Cancel));
    runDeferredDeletes();
    EXPECT_TRUE(gate.isNull());
    EXPECT_EQ(sheet.shownContent(), Content::Catalogue);
}
