// The frame every credential form shares, around an operation the test
// completes: the save button's captions, spinner and disabled state, the
// error row, the save sequence and each presentation's finishing step, the
// prefill's timing, and saves that outlive their form or its sheet.
#include "FormTestSupport.h"
#include "GatedForm.h"

#include "kit/Spinner.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"

#include "support/FakeViewModel.h"
#include "support/ProcessTree.h"

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;

namespace {

constexpr auto kSheet = NativeCredentialFormPresentation::AddAccountSheet;
constexpr auto kNeedsSetup = NativeCredentialFormPresentation::NeedsSetup;

ProviderPtr provider(const QString &remoteID, const QString &type = QStringLiteral("ftp"))
{
    return CloudServiceCatalog::adapter(remoteID, type, std::nullopt, std::nullopt, false);
}

class CredentialFormFrame : public ::testing::Test {
protected:
    // Runs before gtest destroys the fixture, so the sandbox, the view model and the gate are
    // still alive while leftover work settles.
    void TearDown() override { settleAndExpectNoDescendants(); }

    FormSandbox sandbox;
    FakeViewModel vm;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

} // namespace

TEST_F(CredentialFormFrame, SaveButtonShowsItsPresentationsCaptionAndASpinnerWhileSaving)
{
    for (const auto &[presentation, caption] : {std::pair{kSheet, "Save and add account"},
                                                std::pair{kNeedsSetup, "Save and start scanning"}}) {
        SCOPED_TRACE(caption);
        // A gate per presentation starts its counters at zero, so the checks for exactly 1 below
        // hold in the second round too.
        auto current = std::make_shared<Gate>();
        GatedForm form(QStringLiteral("acct"), presentation, &vm, current);
        form.show();
        QPushButton *save = form.saveButton();
        auto *spinner = save->findChild<Spinner *>();
        ASSERT_NE(spinner, nullptr);
        EXPECT_EQ(save->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(save->isEnabled());
        EXPECT_FALSE(spinner->isVisible());

        clickSave(&form);
        EXPECT_TRUE(form.isSaving());
        // The caption gives way to the spinner while saving; the accessible name keeps it, so
        // assistive technology can still tell what the button does.
        EXPECT_EQ(save->text(), QString());
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(save->accessibleName(), QString::fromUtf8(caption));

        // A second click, and a second start from code, are ignored.
        clickSave(&form);
        // The disabled button is enough to swallow the click above. This call goes past the
        // button, so only the form's own state can keep the count at 1.
        form.startSave();
        // Gives a wrongly queued second start the chance to show up in the count.
        drainEvents();
        EXPECT_EQ(current->started, 1);

        current->open();
        ASSERT_TRUE(waitUntilIdle(&form));
        EXPECT_EQ(save->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(save->isEnabled());
        EXPECT_FALSE(spinner->isVisible());
        EXPECT_EQ(current->finished, 1);
    }
}

TEST_F(CredentialFormFrame, AFailureShowsItsMessageAsPlainTextAndKeepsTheFields)
{
    GatedForm form(QStringLiteral("acct"), kSheet, &vm, gate);
    form.show();
    typeInto(form.value, QStringLiteral("typed value"));
    typeInto(form.secret, QStringLiteral("-s3cret"));
    EXPECT_EQ(shownError(&form), std::nullopt);

    clickSave(&form);
    EXPECT_FALSE(gate->errorRowShownAtStart);
    // A server's HTML error page shows as its characters.
    const QString message = QStringLiteral("<b>Bad</b> gateway & <img src=x>");
    // fail() stores the error before it emits the signal, so the resumed operation finds it and
    // throws. The finished counter goes up in either case, because it is raised before the throw.
    gate->fail(message);
    ASSERT_TRUE(waitUntilIdle(&form));
    EXPECT_EQ(shownError(&form), message);
    EXPECT_EQ(form.localError(), message);
    auto *label = form.findChild<QLabel *>(QStringLiteral("credentialFormErrorMessage"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.value->text(), QStringLiteral("typed value"));
    EXPECT_EQ(form.secret->text(), QStringLiteral("-s3cret"));
    EXPECT_TRUE(vm.calls().empty());   // no refresh, no hand-over

    // The next save hides the row before its operation starts.
    gate->failure.reset();
    // The error stays in the gate until it is reset; without the reset above, opening the gate
    // would make this save fail as well.
    clickSave(&form);
    EXPECT_EQ(gate->started, 2);
    EXPECT_FALSE(gate->errorRowShownAtStart);
    EXPECT_EQ(shownError(&form), std::nullopt);
    gate->open();
    ASSERT_TRUE(waitUntilIdle(&form));
    EXPECT_EQ(shownError(&form), std::nullopt);
}

TEST_F(CredentialFormFrame, ASuccessRefreshesTheAccountsAndThenHandsTheAccountBack)
{
    // The other account comes first in the lists below, so a lookup that simply took the first
    // provider would hand back the wrong one.
    const ProviderPtr other = provider(QStringLiteral("acct_2"));
    const ProviderPtr match = provider(QStringLiteral("acct"));
    struct Case {
        const char *label;
        NativeCredentialFormPresentation presentation;
        ProviderList providers;
        QStringList calls;
        ProviderPtr finished;
    };
    const Case cases[] = {
        {"sheet", kSheet, {other, match}, {"refreshProviders", "completeNativeAddAccount"}, nullptr},
        {"needsSetup", kNeedsSetup, {other, match}, {"refreshProviders", "finishSetup"}, match},
        // The account went away meanwhile: the form goes idle without a word.
        {"needsSetupGone", kNeedsSetup, {other}, {"refreshProviders"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The view model is shared by the cases, and the exact comparison of call names below
        // needs its record to start empty.
        vm.clearCalls();
        vm.setProviders(c.providers);
        auto current = std::make_shared<Gate>();
        GatedForm form(QStringLiteral("acct"), c.presentation, &vm, current);
        form.show();
        clickSave(&form);
        // Nothing may reach the view model while the operation still waits: the refresh belongs
        // after the configuration has been written.
        EXPECT_TRUE(vm.calls().empty());
        current->open();
        ASSERT_TRUE(waitUntilIdle(&form));
        EXPECT_EQ(vm.callNames(), c.calls);
        if (c.presentation == kSheet) {
            // The sheet's finishing step gets the remote's name, while the setup step below gets
            // the provider object that matches it.
            EXPECT_EQ(vm.calls().back().args, QStringList{QStringLiteral("acct")});
        }
        if (c.finished) {
            EXPECT_EQ(vm.calls().back().provider, c.finished);
        }
        EXPECT_EQ(form.localError(), std::nullopt);
        EXPECT_EQ(shownError(&form), std::nullopt);
    }
}

TEST_F(CredentialFormFrame, ASaveReadsTheFieldsBeforeItWaits)
{
    GatedForm form(QStringLiteral("acct"), kSheet, &vm, gate);
    form.show();
    typeInto(form.value, QStringLiteral("first"));
    clickSave(&form);
    // The field still takes text during the save. The operation took its copy at the start, so it
    // holds "first" while the field moves on to "second"; the empty third entry is the untouched
    // secret.
    typeInto(form.value, QStringLiteral("second"));
    EXPECT_THAT(gate->arguments, ElementsAre("acct", "first", ""));
    gate->open();
    ASSERT_TRUE(waitUntilIdle(&form));
    EXPECT_EQ(form.value->text(), QStringLiteral("second"));
}

TEST_F(CredentialFormFrame, ClosingTheSheetWhileSavingStillFinishesAndTouchesNoFreedWidget)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        vm.clearCalls();
        auto current = std::make_shared<Gate>();
        auto *sheet = new QDialog;
        auto *layout = new QVBoxLayout(sheet);
        // The sheet owns the form, so deleting the sheet deletes it too, and the QPointer turns
        // null at that moment.
        QPointer<GatedForm> form = new GatedForm(QStringLiteral("acct"), kSheet, &vm, current, sheet);
        layout->addWidget(form);
        sheet->open();
        clickSave(form);
        // deleteLater() only posts the deletion. Running the deferred deletes here makes sure that
        // the form is gone before the gate opens, which is the order this test is about.
        sheet->deleteLater();
        runDeferredDeletes();
        ASSERT_TRUE(form.isNull());

        if (fails)
            current->fail(QStringLiteral("Enter a bucket name."));
        else
            current->open();
        // There is no form left to ask whether it is idle, so the gate's counter marks the
        // progress. The events drained afterwards let whatever follows the operation run before
        // the calls are checked.
        ASSERT_TRUE(spinUntil([&] { return current->finished == 1; }));
        drainEvents();
        if (fails) {
            // A failure has no error row left to appear in, and it must not be mistaken for a
            // success: no refresh and no hand-over.
            EXPECT_TRUE(vm.calls().empty());
        } else {
            EXPECT_EQ(vm.callNames(), (QStringList{"refreshProviders", "completeNativeAddAccount"}));
        }
    }
}

TEST_F(CredentialFormFrame, AFormReplacedByAnotherRemotesFormFinishesOnlyItsOwnRemote)
{
    const ProviderPtr alpha = provider(QStringLiteral("alpha"));
    const ProviderPtr beta = provider(QStringLiteral("beta"));
    vm.setProviders({alpha, beta});
    QWidget pane;
    auto *layout = new QVBoxLayout(&pane);
    QPointer<GatedForm> first = new GatedForm(QStringLiteral("alpha"), kNeedsSetup, &vm, gate, &pane);
    layout->addWidget(first);
    pane.show();
    typeInto(first->value, QStringLiteral("alpha's host"));
    clickSave(first);

    // The pane moves on to another account while alpha's save runs.
    first->hide();
    // The deletion is still pending when the second form is built, so for a moment both are
    // children of the pane, as when a view swaps its content.
    first->deleteLater();
    // A gate of its own lets the test see whether beta's operation was started by mistake when
    // alpha's completes.
    auto betaGate = std::make_shared<Gate>();
    auto *second = new GatedForm(QStringLiteral("beta"), kNeedsSetup, &vm, betaGate, &pane);
    layout->addWidget(second);
    second->show();
    runDeferredDeletes();
    ASSERT_TRUE(first.isNull());
    typeInto(second->value, QStringLiteral("beta's host"));

    gate->open();
    ASSERT_TRUE(spinUntil([&] { return vm.callCount(QStringLiteral("finishSetup")) == 1; }));
    EXPECT_THAT(gate->arguments, ElementsAre("alpha", "alpha's host", ""));
    // The hand-over goes by the remote the save began with, not by the form now on display.
    EXPECT_EQ(vm.calls().back().provider, alpha);
    EXPECT_EQ(betaGate->started, 0);
    EXPECT_FALSE(second->isSaving());
    EXPECT_EQ(second->value->text(), QStringLiteral("beta's host"));
}

TEST_F(CredentialFormFrame, ReturnInAFieldNeitherSavesNorPressesTheSheetsButtons)
{
    QDialog sheet;
    auto *layout = new QVBoxLayout(&sheet);
    // QDialog passes an unhandled Return to its default button, and an auto-default button can
    // take that role. Without this button the test could not notice a Return that slips out of the
    // form.
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &sheet);   // auto-default, as in any dialog
    layout->addWidget(cancel);
    auto *form = new GatedForm(QStringLiteral("acct"), kSheet, &vm, gate, &sheet);
    layout->addWidget(form);
    QSignalSpy cancelled(cancel, &QPushButton::clicked);
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    sheet.open();
    typeInto(form->secret, QStringLiteral("half-typ"));
    QTest::keyClick(form->secret, Qt::Key_Return);
    QTest::keyClick(form->value, Qt::Key_Enter);
    drainEvents();
    EXPECT_EQ(gate->started, 0);
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(form->secret->text(), QStringLiteral("half-typ"));

    // Return on the focused save button presses it.
    form->saveButton()->setFocus();
    // The count was still 0 after Return and Enter in the fields, so the 1 below comes from this
    // key press alone.
    QTest::keyClick(form->saveButton(), Qt::Key_Return);
    EXPECT_EQ(gate->started, 1);
    gate->open();
    ASSERT_TRUE(waitUntilIdle(form));
}

TEST_F(CredentialFormFrame, PrefillRunsOnceAtTheFirstShowAndNeverOverwritesWhatTheUserTyped)
{
    // GatedForm reads the key "value" from the dump, so the block carries it although the remote
    // is an ftp one.
    sandbox.writeConfig("[acct]\ntype = ftp\nvalue = from the configuration\n");
    {
        GatedForm form(QStringLiteral("acct"), kNeedsSetup, &vm, gate);
        form.storedScanRoot = QStringLiteral("stored root");
        EXPECT_EQ(form.scanRootPrefills, 0);
        // Both sources write to the same field: the stored root goes in with the show, then the
        // configuration's value replaces it, because nothing was typed in between.
        ASSERT_TRUE(showAndAwaitPrefill(&form));
        EXPECT_EQ(form.scanRootPrefills, 1);
        EXPECT_EQ(form.value->text(), QStringLiteral("from the configuration"));
        // Showing the window again (restored after minimising, or re-shown by
        // its host) is no new appearance.
        typeInto(form.value, QStringLiteral("edited"));
        form.hide();
        form.show();
        form.showMinimized();
        form.showNormal();
        // A second prefill from the configuration would arrive late, so events are drained before
        // the edited text is checked.
        drainEvents();
        EXPECT_EQ(form.scanRootPrefills, 1);
        EXPECT_EQ(form.value->text(), QStringLiteral("edited"));
    }
    {
        // The stored root lands with the show; a configuration value that
        // arrives after the user typed leaves the field alone.
        GatedForm form(QStringLiteral("acct"), kNeedsSetup, &vm, gate);
        form.storedScanRoot = QStringLiteral("stored root");
        bool prefilled = false;
        QObject::connect(&form, &NativeCredentialForm::prefillFinished, [&] { prefilled = true; });
        form.show();
        // Checked before any event is processed: the stored root is set within show(), while the
        // configuration's value is still on its way.
        EXPECT_EQ(form.value->text(), QStringLiteral("stored root"));
        EXPECT_FALSE(prefilled);
        // Real key presses mark the field as edited by the user. setText() left the cursor at the
        // end, so the keys append and give "stored root and more".
        QTest::keyClicks(form.value, QStringLiteral(" and more"));
        // The prefill reports that it has finished even when it leaves the field alone, so the
        // check below runs after the configuration's value had its chance.
        ASSERT_TRUE(spinUntil([&] { return prefilled; }));
        EXPECT_EQ(form.value->text(), QStringLiteral("stored root and more"));
    }
}
