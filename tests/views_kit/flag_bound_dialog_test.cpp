/*
 * Checks the binding between a boolean flag of a view model and a window-modal dialog. The binding
 * reads the flag through one function, writes it through another and builds the dialog through a
 * factory. Raising the flag opens a dialog, lowering it closes the dialog, and a close by the user
 * writes false back. A closed dialog leaves dialog() at once but is destroyed later, and
 * dismissed() arrives from the event loop, so the tests run pending events before they check
 * either.
 */
#include "kit/FlagBoundDialog.h"

#include "support/QtPrinters.h"
#include "support/EventLoop.h"
#include "support/FakeViewModel.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace mt;
using mt::test::FakeViewModel;

namespace {

// Names the event type because an ordinary pass over posted events, outside a running event loop,
// leaves deleteLater() requests in the queue.
void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Members are destroyed in reverse order, so the window goes before the view model whose flag the
// lambdas read. Those lambdas capture this, which ties the binding to this one object.
struct Bound {
    FakeViewModel vm;
    QWidget window;
    int made = 0;
    // Runs on each new dialog before the binding receives it, so a test can add buttons or change
    // the flag while the dialog is still being made.
    std::function<void(QDialog *)> onMake;
    FlagBoundDialog *binding = nullptr;

    Bound()
    {
        window.resize(400, 300);
        window.show();
        binding = new FlagBoundDialog(
            &window, [this] { return vm.isPresentingAddAccount(); },
            [this](bool v) { vm.setIsPresentingAddAccount(v); },
            [this](QWidget *parent) {
                // Counted before the hook runs, so the hook already sees 1 for the first dialog.
                ++made;
                auto *d = new QDialog(parent);
                if (onMake)
                    onMake(d);
                return d;
            });
        binding->follow(&vm, &ScannerViewModelInterface::isPresentingAddAccountChanged);
    }
    // The view model raising or lowering the flag itself (not a view's write).
    void publish(bool value)
    {
        vm.setIsPresentingAddAccount(value);
        // Wipes this write and whatever else was recorded during the change, so later counts cover
        // only what comes after publish().
        vm.clearCalls();
    }
};

} // namespace

TEST(FlagBoundDialog, OpensWindowModalWhenTheFlagRisesAndClosesWhenItFalls)
{
    Bound b;
    EXPECT_EQ(b.binding->dialog(), nullptr);
    QSignalSpy dismissed(b.binding, &FlagBoundDialog::dismissed);

    b.publish(true);
    // Opening happens inside publish(), so the dialog is there without a turn of the event loop.
    QPointer<QDialog> dialog = b.binding->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &b.window);

    b.publish(false);
    EXPECT_EQ(b.binding->dialog(), nullptr);
    ASSERT_TRUE(dialog) << "never deleted synchronously";
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dismissed.count(), 0) << "reported from the event loop, not inside the flag's change";
    test::drainEvents();
    deleteLaterNow();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(b.vm.callCount("setIsPresentingAddAccount"), 0) << "the view model lowered it; nothing written";
}

TEST(FlagBoundDialog, AUserCloseWritesFalseOnce)
{
    Bound b;
    QSignalSpy dismissed(b.binding, &FlagBoundDialog::dismissed);
    b.publish(true);
    QPointer<QDialog> dialog = b.binding->dialog();
    ASSERT_TRUE(dialog);

    QTest::keyClick(dialog, Qt::Key_Escape);
    // Escape rejects the dialog, and the binding's write then lowers the flag. That change signals
    // the binding in turn, and the single entry shows that it does not write a second time.
    EXPECT_EQ(b.vm.callNames(), QStringList{"setIsPresentingAddAccount"});
    EXPECT_EQ(b.vm.calls().front().args, QStringList{"false"});
    EXPECT_FALSE(b.vm.isPresentingAddAccount());
    EXPECT_EQ(b.binding->dialog(), nullptr);
    test::drainEvents();
    deleteLaterNow();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(dismissed.count(), 1);

    // Rising again makes a fresh dialog.
    b.publish(true);
    EXPECT_EQ(b.made, 2);
    ASSERT_NE(b.binding->dialog(), nullptr);
    b.binding->dialog()->reject();
    // publish() emptied the log, so this one call belongs to the reject() above.
    EXPECT_EQ(b.vm.callCount("setIsPresentingAddAccount"), 1);
}

// The flag falls while a click on the dialog's own button is still being handled. Deleting the
// dialog right there would leave the rest of the handler working on freed memory.
TEST(FlagBoundDialog, ASlotOfTheDialogThatLowersTheFlagKeepsRunningOnALiveDialog)
{
    Bound b;
    bool ranToEnd = false;
    b.onMake = [&](QDialog *d) {
        auto *done = new QPushButton("Done", d);
        QObject::connect(done, &QPushButton::clicked, d, [&, d] {
            b.vm.setIsPresentingAddAccount(false);  // the view model closes the sheet
            d->setWindowTitle("still alive");        // touches the dialog afterwards
            ranToEnd = true;
        });
    };
    b.publish(true);
    auto *button = b.binding->dialog()->findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(ranToEnd);
    EXPECT_EQ(b.binding->dialog(), nullptr);
    deleteLaterNow();
}

TEST(FlagBoundDialog, FlagChangesWhileTheDialogIsMadeOrOpenedSettleOnTheLastValue)
{
    Bound b;
    // A factory whose work lowers the flag again (a view model call in a constructor).
    b.onMake = [&](QDialog *) {
        // Limited to the first dialog, because the second round below needs its dialog to stay
        // open.
        if (b.made == 1)
            b.vm.setIsPresentingAddAccount(false);
    };
    b.publish(true);
    // The flag rose and fell again before the factory returned, so the finished dialog must not be
    // kept.
    EXPECT_EQ(b.binding->dialog(), nullptr);
    EXPECT_EQ(b.made, 1);

    b.publish(true);
    b.publish(true);  // no change: no second dialog
    EXPECT_EQ(b.made, 2);
    EXPECT_NE(b.binding->dialog(), nullptr);
    b.binding->sync();  // idempotent
    EXPECT_EQ(b.made, 2);
    b.publish(false);
    b.binding->sync();
    EXPECT_EQ(b.binding->dialog(), nullptr);
    deleteLaterNow();
}

TEST(FlagBoundDialog, DismissalsOfOneTurnAreReportedOnce)
{
    Bound b;
    QSignalSpy dismissed(b.binding, &FlagBoundDialog::dismissed);
    b.publish(true);
    b.publish(false);
    b.publish(true);
    b.binding->dialog()->reject();
    test::drainEvents();
    // One dialog was closed by the flag and another by reject(), both before the event loop ran,
    // so a single signal stands for the two.
    EXPECT_EQ(dismissed.count(), 1);
    deleteLaterNow();
}

TEST(FlagBoundDialog, TheHostGoingAwayTakesTheDialogWithItAndWritesNothing)
{
    // Built by hand instead of with Bound, because the window has to be deleted while the view
    // model lives on.
    FakeViewModel vm;
    auto *window = new QWidget;
    window->show();
    auto *binding = new FlagBoundDialog(
        window, [&] { return vm.isPresentingAddAccount(); }, [&](bool v) { vm.setIsPresentingAddAccount(v); },
        [](QWidget *parent) { return new QDialog(parent); });
    binding->follow(&vm, &ScannerViewModelInterface::isPresentingAddAccountChanged);
    vm.setIsPresentingAddAccount(true);
    vm.clearCalls();
    QPointer<QDialog> dialog = binding->dialog();
    ASSERT_TRUE(dialog);
    delete window;
    // No deferred deletion is needed here: the dialog is a child of the window and is destroyed
    // along with it.
    EXPECT_FALSE(dialog);
    EXPECT_EQ(vm.callCount("setIsPresentingAddAccount"), 0);
    vm.setIsPresentingAddAccount(false);  // nothing left listening
    test::drainEvents();
}
