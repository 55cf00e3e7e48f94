/*
 * Checks a slot widget that holds one keyed view at a time: ensure() takes a key and a factory,
 * and runs the factory when the key differs from the current one. Factories here can count their
 * calls, so a kept view and a rebuilt one can be told apart. A replaced view is hidden at once but
 * destroyed later by a posted DeferredDelete event, which the tests deliver by hand.
 */
#include "kit/BranchSlot.h"

#include "support/QtPrinters.h"
#include "support/EventLoop.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace mt;

namespace {

// The counter is captured as a pointer and must outlive the factory; null means the calls are not
// counted.
BranchSlot::Factory label(const QString &text, int *made = nullptr)
{
    return [text, made](QWidget *parent) {
        if (made)
            ++*made;
        return new QLabel(text, parent);
    };
}

} // namespace

TEST(BranchSlot, TheSameKeyKeepsTheViewAndANewKeyReplacesIt)
{
    BranchSlot slot;
    slot.show();
    int made = 0;
    // QPointer turns null when the widget is destroyed, which is how a hidden view is told from a
    // deleted one below.
    QPointer<QWidget> first = slot.ensure("scanning", label("a", &made));
    EXPECT_TRUE(slot.lastEnsureCreated());
    for (int i = 0; i < 3; ++i) {
        // The key matches, so the factory for "b" is not run and made stays 1.
        EXPECT_EQ(slot.ensure("scanning", label("b", &made)), first.data());
        EXPECT_FALSE(slot.lastEnsureCreated());
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(slot.key(), "scanning");
    EXPECT_TRUE(first->isVisible());

    QSignalSpy replaced(&slot, &BranchSlot::viewReplaced);
    QWidget *second = slot.ensure("done", label("c", &made));
    EXPECT_NE(second, first.data());
    EXPECT_EQ(replaced.count(), 1);
    ASSERT_TRUE(first) << "the old view is deleted later, not now";
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(slot.current(), second);
    EXPECT_EQ(second->parentWidget(), &slot);
}

TEST(BranchSlot, AViewMayReplaceItselfFromItsOwnSlot)
{
    BranchSlot slot;
    slot.show();
    bool finished = false;
    auto *button = qobject_cast<QPushButton *>(slot.ensure("error", [&](QWidget *parent) {
        auto *b = new QPushButton("Reconnect", parent);
        // b is captured by value because the local variable is gone by the time the click arrives.
        QObject::connect(b, &QPushButton::clicked, b, [&, b] {
            slot.ensure("checkingConfig", label("Checking configuration…"));
            b->setText("pressed");  // the view is still alive here
            finished = true;
        });
        return b;
    }));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(finished);
    EXPECT_EQ(slot.key(), "checkingConfig");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(BranchSlot, ClearForgetsTheKey)
{
    BranchSlot slot;
    int made = 0;
    slot.ensure("idle", label("x", &made));
    slot.clear();
    EXPECT_EQ(slot.current(), nullptr);
    slot.ensure("idle", label("x", &made));
    EXPECT_EQ(made, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
