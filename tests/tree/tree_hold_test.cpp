// Holds on a tree: who waits, when they go on, and trees that die or are held
// again in between.
#include "tree/TreeHold.h"

#include "support/EventLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace mt;
using ::testing::ElementsAre;
using test::drainEvents;

namespace {

FileNodePtr tree(const QString &name = QStringLiteral("root"))
{
    return FileNode::create(name, QStringLiteral("/") + name, true, 0, {}, {}, {}, {});
}

QCoro::Task<void> changeWhenFree(FileNodePtr root, std::vector<QString> *log, QString what)
{
    co_await TreeHold::untilReleased(root);
    log->push_back(what);
}

} // namespace

TEST(TreeHold, ChangesWaitForTheLastHoldAndGoOnInTheOrderTheyCame)
{
    const FileNodePtr root = tree();
    const FileNodePtr other = tree(QStringLiteral("other"));
    std::vector<QString> log;
    {
        TreeHold first(root);
        std::optional<TreeHold> second(std::in_place, root);
        EXPECT_TRUE(TreeHold::isHeld(*root));
        EXPECT_FALSE(TreeHold::isHeld(*other));

        changeWhenFree(root, &log, QStringLiteral("a"));
        TreeHold::whenReleased(root, [&] { log.push_back(QStringLiteral("b")); });
        changeWhenFree(other, &log, QStringLiteral("other tree: at once"));
        EXPECT_THAT(log, ElementsAre("other tree: at once"));

        second.reset();
        drainEvents();
        EXPECT_THAT(log, ElementsAre("other tree: at once")); // one hold left
        first.release();
        EXPECT_TRUE(log.size() == 1) << "released waiters run in a later turn, not inside release()";
        EXPECT_FALSE(TreeHold::isHeld(*root));
    }
    drainEvents();
    EXPECT_THAT(log, ElementsAre("other tree: at once", "a", "b"));

    // Not held: at once.
    changeWhenFree(root, &log, QStringLiteral("c"));
    EXPECT_EQ(log.back(), QStringLiteral("c"));
}

TEST(TreeHold, AWaiterThatFindsTheTreeHeldAgainWaitsAgain)
{
    const FileNodePtr root = tree();
    std::vector<QString> log;
    std::optional<TreeHold> hold(std::in_place, root);
    changeWhenFree(root, &log, QStringLiteral("changed"));
    hold.reset();
    // Before the waiter's turn comes, another read begins.
    TreeHold again(root);
    drainEvents();
    EXPECT_TRUE(log.empty());
    again.release();
    drainEvents();
    EXPECT_THAT(log, ElementsAre("changed"));
}

TEST(TreeHold, ATreeThatDiesUnderItsHoldFreesItsWaitersAndItsAddress)
{
    std::vector<QString> log;
    std::optional<TreeHold> hold;
    {
        const FileNodePtr root = tree();
        hold.emplace(root);
        TreeHold::whenReleased(root, [&] { log.push_back(QStringLiteral("callback")); });
    }
    // The tree is gone; whatever is made now, at its address or not, is not held.
    const FileNodePtr next = tree(QStringLiteral("next"));
    EXPECT_FALSE(TreeHold::isHeld(*next));
    {
        TreeHold other(next);
        EXPECT_TRUE(TreeHold::isHeld(*next));
    }
    EXPECT_FALSE(TreeHold::isHeld(*next));
    hold.reset(); // the old hold's release touches nothing of the new tree
    drainEvents();
    EXPECT_THAT(log, ElementsAre("callback")); // called, so its owner can end
    EXPECT_FALSE(TreeHold::isHeld(*next));
}
