// The needs-setup pane over the fake view model and the real rclone
// configuration: the way it resolves, each panel's texts and buttons, the web
// configuration sheet it carries, and a resolve superseded by another account.
#include "ContentView/NeedsSetupView.h"

#include "ContentView/NeedsSetupViewResolver.h"
#include "ContentView/WebConfigSheet.h"
#include "forms/NativeCredentialForm.h"
#include "forms/NativeCredentialOnboardingContent.h"
#include "OnboardingTestSupport.h"
#include "kit/FlagBoundDialog.h"
#include "support/FakeRclone.h"
#include "support/FakeViewModel.h"
#include "support/ProcessTree.h"
#include "support/RecordingPlatformServices.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QDialog>
#include <QPointer>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using Content = mt::NeedsSetupViewRules::Content;

namespace {

const QUrl kSignIn(QStringLiteral("http://127.0.0.1:53682/auth?state=x"));
const QUrl kPage(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));

// One remote for each outcome the pane is tested with: work leads to the browser sign-in, nas to
// the sftp form, and r2 to the S3 form in its Cloudflare variant.
const char kConfig[] = "[work]\n"
                       "type = drive\n"
                       "[nas]\n"
                       "type = sftp\n"
                       "[r2]\n"
                       "type = s3\n"
                       "provider = Cloudflare\n";

class NeedsSetupViewTest : public ::testing::Test {
protected:
    // The configuration has to exist before a test body builds its view, because the view starts
    // reading it without being asked.
    void SetUp() override { sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), kConfig); }
    // The views are locals of the test bodies and are gone by now, so an rclone process found here
    // was left behind by one of them.
    void TearDown() override { expectNoDescendants(); }

    // Runs events until the pane leaves Loading, and returns false if that does not happen in
    // time. It does not say which panel came up, so callers check that themselves. After a change
    // of remote it only works because the pane returns to Loading at once.
    bool resolved(const NeedsSetupView &view)
    {
        return spinUntil([&] { return view.shownContent() != Content::Loading; });
    }

    Sandbox sandbox;
    // The views hold pointers to vm and services. As fixture members, both outlive a view declared
    // in a test body.
    FakeViewModel vm;
    RecordingPlatformServices services;
};

} // namespace

TEST_F(NeedsSetupViewTest, ABrowserAccountShowsItsSignInPanelByTheViewModelsState)
{
    const ProviderPtr work = provider(QStringLiteral("work"), QStringLiteral("drive"));
    NeedsSetupView view(work, &vm, &services);
    view.resize(800, 700);
    view.show();
    EXPECT_EQ(view.shownContent(), Content::Loading);
    EXPECT_TRUE(showsLabel(&view, QStringLiteral("Loading\u2026")));
    ASSERT_TRUE(resolved(view));
    ASSERT_EQ(view.shownContent(), Content::BrowserSignIn);
    EXPECT_TRUE(showsLabel(&view, work->displayName() + QStringLiteral(" isn't connected")));

    const QString signIn = QStringLiteral("Sign in in browser\u2026");
    const QString again = QStringLiteral("Open sign-in page again");
    const QString website = QStringLiteral("Open full configuration website\u2026");
    const QString done = QStringLiteral("Done \u2014 start scanning");
    struct Case {
        bool running;
        bool sheet;
        bool signInURL;
        bool page;
        QStringList buttons;
        bool spinner;
    };
    // All rows run on one view, so each must also undo what the row before it showed. From the
    // second to the third, the sign-in address is cleared and the page address set: "Open sign-in
    // page again" has to disappear, while "Done" stays because either address is enough for it.
    const Case cases[] = {
        {false, false, false, false, {signIn, website}, false},
        {false, false, true, false, {signIn, again, website, done}, false},
        {false, false, false, true, {signIn, website, done}, false},
        {true, false, true, true, {}, true},
        {false, true, true, true, {}, false},
    };
    // A QPointer turns null when its widget is deleted, so a new panel that happened to be
    // allocated at the same address could not pass for the old one.
    QPointer<QWidget> panel = view.contentView();
    for (const Case &c : cases) {
        // The four setters publish one after another, so the view passes through mixed states that
        // are not checked. No events are run before the checks, so the panel must already be up to
        // date when the last setter returns.
        vm.setIsGuidedConnectRunning(c.running);
        vm.setShowWebConfigSheet(c.sheet);
        // The optional is spelled out because a QUrl and std::nullopt have no common type for the
        // conditional operator.
        vm.setMainFlowSignInURL(c.signInURL ? std::optional<QUrl>(kSignIn) : std::nullopt);
        vm.setWebConfigURL(c.page ? std::optional<QUrl>(kPage) : std::nullopt);
        EXPECT_EQ(shownButtonTexts(view.contentView()), c.buttons) << c.running << c.sheet << c.signInURL << c.page;
        // The expected caption is computed from the same view model, so this checks that the view
        // passes its state on to the rules. The wording itself is checked in the tests of the
        // rules.
        NeedsSetupViewRules::BrowserInputs in = NeedsSetupViewRules::BrowserInputs::from(vm);
        EXPECT_TRUE(showsLabel(&view, NeedsSetupViewRules::browserCaption(in)));
        const QWidget *spinner = view.findChild<QWidget *>(QStringLiteral("needsSetupConnectSpinner"));
        ASSERT_TRUE(spinner);
        // isVisibleTo asks whether the spinner would show whenever the view does, so the result
        // does not depend on the state of the window.
        EXPECT_EQ(spinner->isVisibleTo(&view), c.spinner);
        EXPECT_EQ(view.contentView(), panel.data());   // one panel throughout
    }
    // The last row leaves the sheet flag raised. Lowering it takes the sheet down before the view
    // is destroyed.
    vm.setShowWebConfigSheet(false);
    vm.setIsGuidedConnectRunning(false);
}

TEST_F(NeedsSetupViewTest, BrowserPanelButtonsCallTheViewModelForThisAccount)
{
    const ProviderPtr work = provider(QStringLiteral("work"), QStringLiteral("drive"));
    NeedsSetupView view(work, &vm, &services);
    view.show();
    ASSERT_TRUE(resolved(view));
    // Without a sign-in address, "Open sign-in page again" and "Done" would be hidden, and the
    // last two clicks would have no visible button to go to.
    vm.setMainFlowSignInURL(kSignIn);
    click(buttonWithText(&view, QStringLiteral("Sign in in browser\u2026")));
    click(buttonWithText(&view, QStringLiteral("Open full configuration website\u2026")));
    click(buttonWithText(&view, QStringLiteral("Open sign-in page again")));
    click(buttonWithText(&view, QStringLiteral("Done \u2014 start scanning")));
    // Four clicks make three calls: opening the sign-in page again goes straight to the platform
    // services with the known address, and so appears in openedUrls instead.
    EXPECT_EQ(vm.callNames(), (QStringList{"beginGuidedConnect", "openFullWebConfigOnly", "finishSetup"}));
    for (const FakeViewModelCall &call : vm.calls())
        EXPECT_EQ(call.provider, work);
    EXPECT_EQ(services.openedUrls, QList<QUrl>{kSignIn});
}

TEST_F(NeedsSetupViewTest, ANativeRemoteShowsItsFormPanelWithThePanesCaption)
{
    // An sftp remote without a host: the form slot, for that remote.
    const ProviderPtr nas = provider(QStringLiteral("nas"), QStringLiteral("sftp"));
    NeedsSetupView view(nas, &vm, &services);
    view.show();
    ASSERT_TRUE(resolved(view));
    ASSERT_EQ(view.shownContent(), Content::NativeForm);
    EXPECT_TRUE(showsLabel(&view, nas->displayName()));
    EXPECT_TRUE(showsLabel(&view, QStringLiteral("Enter host, user, and either a password or an SSH private key file.")));
    auto *form = view.findChild<NativeCredentialOnboardingContent *>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->kind(), NativeCredentialOnboardingKind::sftp());
    EXPECT_EQ(form->form()->remoteName(), QStringLiteral("nas"));
    EXPECT_EQ(form->form()->presentation(), NativeCredentialFormPresentation::NeedsSetup);
    // The text ends in "(advanced)" here, unlike the browser panel's button for the same action,
    // so a search for the other text would not find it.
    auto *website = buttonWithText(&view, QStringLiteral("Open full configuration website (advanced)\u2026"));
    ASSERT_TRUE(website);
    click(website);
    ASSERT_EQ(vm.callNames(), QStringList{"openFullWebConfigOnly"});
    EXPECT_EQ(vm.calls().back().provider, nas);
    vm.clearCalls();

    // Publishes while the user types keep the form; so does a new provider
    // object for the same remote (after a refresh).
    QPointer<QWidget> panel = view.contentView();
    // These values drive the browser panel and mean nothing to the form. Rebuilding the panel for
    // them would replace the fields and lose what had been typed.
    vm.setIsGuidedConnectRunning(true);
    vm.setMainFlowSignInURL(kSignIn);
    vm.setWebConfigURL(kPage);
    vm.setIsGuidedConnectRunning(false);
    EXPECT_EQ(view.contentView(), panel.data());
    EXPECT_EQ(view.findChild<NativeCredentialOnboardingContent *>(), form);
    view.setProvider(provider(QStringLiteral("nas"), QStringLiteral("sftp")));
    EXPECT_EQ(view.contentView(), panel.data());
    // The one resolve is the view's first. The new object has the same remote name and so must not
    // start another, which would put the pane back to Loading and drop the form.
    EXPECT_EQ(view.resolver()->resolvesStarted(), 1u);

    // The R2 remote: its own caption.
    view.setProvider(provider(QStringLiteral("r2"), QStringLiteral("s3")));
    // The sftp form was on show until now. If setProvider left it there while r2 resolves, this
    // wait would end at once and the caption below would be looked for too early.
    ASSERT_TRUE(resolved(view));
    EXPECT_TRUE(showsLabel(&view, NeedsSetupViewRules::nativeCaption(
                                      NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2))));
}

TEST_F(NeedsSetupViewTest, AccountNamesAreShownAsPlainText)
{
    // The adapter is built directly because the provider helper takes just a name and a type, and
    // this test needs markup in the account's label.
    const ProviderPtr odd = CloudServiceCatalog::adapter(QStringLiteral("work"), QStringLiteral("drive"),
                                                         QStringLiteral("Google Drive"),
                                                         QStringLiteral("<img src=x><b>me</b>"), false);
    NeedsSetupView view(odd, &vm, &services);
    view.show();
    ASSERT_TRUE(resolved(view));
    const QString title = odd->displayName() + QStringLiteral(" isn't connected");
    // Guards against an empty pass: if no label had this title, the format check in the loop would
    // not run at all.
    bool found = false;
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        if (label->text() == title) {
            found = true;
            // text() returns the string as it was set, whatever the format, so a label that
            // renders the tags would match the title as well. Only the format tells the two apart.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(NeedsSetupViewTest, TheWebConfigurationSheetHangsOnThePanelsOnly)
{
    // The flag goes up before the view exists and is not published again before the first sheet is
    // checked. The view must therefore read its current value once the resolve has settled, and
    // not just react to changes.
    vm.setShowWebConfigSheet(true);
    const ProviderPtr work = provider(QStringLiteral("work"), QStringLiteral("drive"));
    NeedsSetupView view(work, &vm, &services);
    view.show();
    // Still resolving: no sheet, though the flag is up.
    EXPECT_EQ(view.webConfigSheet()->dialog(), nullptr);
    ASSERT_TRUE(resolved(view));
    QPointer<QDialog> sheet = view.webConfigSheet()->dialog();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(qobject_cast<WebConfigSheet *>(sheet.data()));
    EXPECT_TRUE(sheet->isVisible());

    // The view model lowers the flag: the sheet goes.
    vm.setShowWebConfigSheet(false);
    // dialog() is null as soon as the flag falls, but the widget itself is deleted later through
    // the event loop. That is why the QPointer is checked only after the deferred deletes have
    // run.
    EXPECT_EQ(view.webConfigSheet()->dialog(), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(sheet.isNull());

    // The user closes it: the flag is written false once, nothing else is called.
    vm.setShowWebConfigSheet(true);
    sheet = view.webConfigSheet()->dialog();
    ASSERT_TRUE(sheet);
    // Empties the record so that it holds just what closing the sheet causes.
    vm.clearCalls();
    // reject() is also what the Escape key triggers in a QDialog, so this stands for the user's
    // way of closing the sheet.
    sheet->reject();
    drainEvents();
    // Lowering the flag is published back to the view, which takes the sheet down. That second
    // step must not write the flag again, or the list would have two entries.
    EXPECT_EQ(vm.callNames(), QStringList{"setShowWebConfigSheet"});
    EXPECT_FALSE(vm.showWebConfigSheet());
}

TEST_F(NeedsSetupViewTest, AResolveSupersededByAnotherAccountNeverReachesIt)
{
    ScopedEnv env;
    preferSystemPython(env);
    FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    const QString gate = sandbox.path(QStringLiteral("release"));
    // Account A (an sftp remote) resolves slowly; had it landed, the pane
    // would show A's form on B.
    fake.addReply({"config", "dump"}, {.standardOutput = R"({"a": {"type": "sftp"}})", .waitForFile = gate});
    NeedsSetupView view(provider(QStringLiteral("a"), QStringLiteral("sftp")), &vm, &services);
    view.show();
    // The view has begun to resolve A without further prompting. A's call must be recorded before
    // the provider changes, so that there is a running read to supersede.
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 1; }));

    fake.clearReplies();
    // The two dumps lead to different panels, sftp to a form and drive to the browser sign-in, so
    // a mix-up of the accounts would be visible.
    fake.addReply({"config", "dump"}, {.standardOutput = R"({"b": {"type": "drive"}})"});
    const ProviderPtr b = provider(QStringLiteral("b"), QStringLiteral("drive"));
    view.setProvider(b);
    EXPECT_EQ(view.shownContent(), Content::Loading);   // spinner first
    ASSERT_TRUE(resolved(view));
    ASSERT_EQ(view.shownContent(), Content::BrowserSignIn);
    QPointer<QWidget> panel = view.contentView();

    // Here the gate opens before the process is known to have ended, so A's read may end either by
    // being cancelled or by finishing normally. Its result must stay out in both cases.
    fake.release(gate);
    const qint64 pidA = fake.calls().first().pid;
    ASSERT_TRUE(spinUntil([&] { return !processExists(pidA); }));
    // The end of the process may still be queued as an event, so events are drained before the
    // pane is checked for traces of A.
    drainEvents();
    EXPECT_EQ(view.shownContent(), Content::BrowserSignIn);
    EXPECT_EQ(view.contentView(), panel.data());
    EXPECT_EQ(view.findChild<NativeCredentialOnboardingContent *>(), nullptr);
    EXPECT_TRUE(showsLabel(&view, b->displayName() + QStringLiteral(" isn't connected")));
}
