/*
 * Checks how changes to the nodes of an observed tree are gathered and delivered as one
 * treeChanged signal per event loop turn. A test takes a notifier for its tree, attaches a
 * listener, changes nodes and then drains the event loop; before the drain nothing has been
 * delivered. A tree counts as published while its notifier is held, and must then be changed on
 * the main thread only. Trees without a notifier may be built and changed on a worker, which
 * several tests do before handing the result over.
 */
#include "tree/TreeChangeNotifier.h"

#include "tree/FileNode.h"

#include "support/EventLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace mt;
using ::testing::UnorderedElementsAre;

namespace {

FileNodePtr node(const QString &name, const QString &path, bool dir, int64_t size = 1)
{
    return FileNode::create(name, path, dir, size, std::nullopt, std::nullopt, std::nullopt, {});
}

// Folder sizes match their contents: docs is 5 + 4 = 9 and root is 9 + 1 = 10. Parent links are
// set last, once the children are in place, because relinking works down from the root.
struct Tree {
    FileNodePtr root = node("Disk", "/", true, 10);
    FileNodePtr docs = node("docs", "/docs", true, 9);
    FileNodePtr a = node("a", "/docs/a", false, 5);
    FileNodePtr b = node("b", "/docs/b", false, 4);
    FileNodePtr top = node("top", "/top", false, 1);
    Tree()
    {
        docs->setChildren({a, b});
        root->setChildren({docs, top});
        root->relinkDescendantParentPointers();
    }
};

// Records every delivery of one notifier.
struct Listener {
    std::vector<TreeChange> deliveries;
    // Declared after deliveries and so destroyed before it, which cuts the connection while the
    // vector that the lambda writes to still exists.
    QObject context;
    // The notifier is not stored, so a listener does not keep it alive; the test must hold it for
    // as long as it wants deliveries.
    explicit Listener(const std::shared_ptr<TreeChangeNotifier> &n)
    {
        QObject::connect(n.get(), &TreeChangeNotifier::treeChanged, &context,
                         [this](const TreeChange &c) { deliveries.push_back(c); });
    }
};

// The node pointers serve for comparison only and are not dereferenced, and the entries keep the
// order of the delivery.
std::vector<std::pair<const FileNode *, int>> entriesOf(const TreeChange &c)
{
    std::vector<std::pair<const FileNode *, int>> out;
    for (const auto &e : c.entries)
        out.emplace_back(e.node, e.what);
    return out;
}

// Joins before returning, so the work may capture the caller's locals by reference, and the caller
// sees everything the thread wrote.
void runOnWorker(const std::function<void()> &work)
{
    std::thread(work).join();
}

} // namespace

TEST(TreeChangeNotifier, ManyMutationsInOneTurnGiveOneDelivery)
{
    Tree t;
    auto notifier = TreeChangeNotifier::forTree(t.root);
    Listener listener(notifier);

    // Repeated changes to a node must merge into one entry whose flags are combined. The node b is
    // never changed directly; its Fraction entry comes from the work done on docs, its parent.
    t.a->setSize(50);
    t.a->setSize(51);
    t.docs->setSize(55);
    t.docs->sortImmediateChildren();
    t.docs->rebalanceChildren();
    t.root->appendChild(node("new", "/new", false));
    EXPECT_TRUE(listener.deliveries.empty()); // nothing synchronously

    // Runs the queued delivery; every check on deliveries has to come after such a call.
    test::drainEvents();
    ASSERT_EQ(listener.deliveries.size(), 1u);
    const TreeChange &c = listener.deliveries[0];
    EXPECT_THAT(entriesOf(c),
                UnorderedElementsAre(std::pair<const FileNode *, int>(t.a.get(), TreeChange::Size | TreeChange::Fraction),
                                     std::pair<const FileNode *, int>(t.docs.get(), TreeChange::Size | TreeChange::Children),
                                     std::pair<const FileNode *, int>(t.b.get(), TreeChange::Fraction),
                                     std::pair<const FileNode *, int>(t.root.get(), TreeChange::Children)));
    // The matcher above ignores order, so the position of the first change is checked separately.
    EXPECT_EQ(c.entries.front().node, t.a.get()); // first change first
    EXPECT_EQ(c.changesOf(t.docs.get()), TreeChange::Size | TreeChange::Children);
    // A node without an entry reports 0, meaning no change.
    EXPECT_EQ(c.changesOf(t.top.get()), 0);

    // A later turn with changes gives exactly one more delivery.
    t.top->setSize(2);
    // Starting from 1, both calls really change the size, yet one entry is expected.
    t.top->setSize(3);
    test::drainEvents();
    ASSERT_EQ(listener.deliveries.size(), 2u);
    EXPECT_THAT(entriesOf(listener.deliveries[1]),
                UnorderedElementsAre(std::pair<const FileNode *, int>(t.top.get(), TreeChange::Size)));

    // And a turn without changes gives none.
    test::drainEvents();
    EXPECT_EQ(listener.deliveries.size(), 2u);
}

TEST(TreeChangeNotifier, OneNotifierPerTreeShared)
{
    Tree t;
    auto first = TreeChangeNotifier::forTree(t.root);
    auto again = TreeChangeNotifier::forTree(t.root);
    // Any node of the tree will do: asking through a leaf gives the same notifier as asking
    // through the root.
    auto viaLeaf = TreeChangeNotifier::forTree(t.b);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, viaLeaf);
    EXPECT_EQ(first->root(), t.root);
    EXPECT_TRUE(t.b->isPublished());
}

TEST(TreeChangeNotifier, UnobservedTreeIsNotReported)
{
    Tree observed, unobserved;
    auto notifier = TreeChangeNotifier::forTree(observed.root);
    Listener listener(notifier);

    unobserved.a->setSize(1000);
    unobserved.root->sortChildren();
    unobserved.docs->rebalanceChildren();
    test::drainEvents();
    EXPECT_TRUE(listener.deliveries.empty());
    EXPECT_FALSE(unobserved.root->isPublished());
    EXPECT_FALSE(unobserved.a->isPublished());
}

// The normal hand-over: a worker builds a tree nobody observes, the main thread
// publishes it; a subtree built on a worker later joins the published tree when
// it is attached on the main thread.
TEST(TreeChangeNotifier, TreesBuiltOnAWorkerArePublishedOnTheMainThread)
{
    // Holding the root is enough to keep the whole tree once the worker's own Tree is destroyed,
    // since parents own their children.
    FileNodePtr built;
    runOnWorker([&] {
        Tree t;
        t.root->sortChildren();
        t.docs->rebalanceChildren();
        built = t.root;
    });
    auto notifier = TreeChangeNotifier::forTree(built);
    Listener listener(notifier);

    FileNodePtr subtree, leaf;
    runOnWorker([&] {
        // Not attached to anything yet, so the worker may still change it although the main tree
        // is already published.
        subtree = node("later", "/later", true, 4);
        leaf = node("x", "/later/x", false, 4);
        subtree->appendChild(leaf);
        leaf->setSize(4);
    });
    EXPECT_FALSE(leaf->isPublished());
    // Attaching publishes the whole subtree, not just its top node, as the check on the leaf
    // shows.
    built->appendChild(subtree);
    EXPECT_TRUE(subtree->isPublished());
    EXPECT_TRUE(leaf->isPublished());
    test::drainEvents();
    // Drops whatever the attaching itself reported, so that only the size change below is counted.
    listener.deliveries.clear();

    leaf->setSize(8);
    test::drainEvents();
    ASSERT_EQ(listener.deliveries.size(), 1u);
    EXPECT_EQ(listener.deliveries[0].changesOf(leaf.get()), TreeChange::Size);
}

// Several workers (as the local walker has) each build their own subtree at
// once, sharing only the process-wide tables (MIME types, identities); the
// main thread then attaches the subtrees to the published tree.
TEST(TreeChangeNotifier, WorkersBuildSubtreesConcurrently)
{
    Tree t;
    auto notifier = TreeChangeNotifier::forTree(t.root);
    constexpr int kWorkers = 4, kFiles = 2000;
    // Sized up front so that each worker writes only its own slot and the vector never
    // reallocates; no lock is needed.
    std::vector<FileNodePtr> subtrees(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        workers.emplace_back([w, &subtrees] {
            const QString dir = QString("/w%1").arg(w);
            auto folder = FileNode::create(dir.mid(1), dir, true, 0, std::nullopt, std::nullopt,
                                           std::nullopt, {});
            // The first two types are the same for all workers and the third is unique to each, so
            // the threads ask for both shared and new types at once.
            const QString mimes[] = {"image/png", "text/plain", QString("x/worker-%1").arg(w)};
            for (int i = 0; i < kFiles; ++i) {
                const QString name = QString("f%1").arg(i);
                folder->addChild(FileNode::create(name, dir + "/" + name, false, i % 7, std::nullopt,
                                                  std::nullopt, mimes[i % 3], {}));
                (void)folder->children().back()->id();
            }
            folder->sortChildren();
            folder->relinkDescendantParentPointers();
            folder->rebalanceChildren();
            subtrees[size_t(w)] = folder;
        });
    }
    for (auto &worker : workers)
        worker.join();

    // Runs after every worker has been joined, since attaching to a published tree belongs on the
    // main thread.
    for (const auto &s : subtrees)
        t.root->appendChild(s);
    for (int w = 0; w < kWorkers; ++w) {
        const auto &kids = subtrees[size_t(w)]->children();
        ASSERT_EQ(kids.size(), size_t(kFiles));
        EXPECT_TRUE(kids.front()->isPublished());
        // Sizes are i % 7, so 6 is the largest and sorting puts a file of that size first.
        EXPECT_EQ(kids.front()->size(), 6);
        EXPECT_EQ(kids.front()->parent(), subtrees[size_t(w)]);
        EXPECT_EQ(kids.back()->path(), QString("/w%1/").arg(w) + kids.back()->name());
        // Sorting has moved the files, so the type is worked out again from the name: f125 gives
        // 125 % 3 = 2, the worker's own type.
        const QString mimes[] = {"image/png", "text/plain", QString("x/worker-%1").arg(w)};
        for (const auto &c : kids)
            ASSERT_EQ(c->mimeType(), mimes[c->name().mid(1).toInt() % 3]);
    }
    // A set drops duplicates, so the count reaches 4 * 2000 = 8000 only if no two files share an
    // id, even across workers.
    std::set<QUuid> ids;
    for (const auto &s : subtrees)
        for (const auto &c : s->children())
            ids.insert(c->id());
    EXPECT_EQ(ids.size(), size_t(kWorkers * kFiles));
}

TEST(TreeChangeNotifier, DroppingTheLastHolderUnpublishes)
{
    Tree t;
    {
        // The only holder of the notifier. At the end of the block the listener goes first and
        // then the notifier, with a change still undelivered.
        auto notifier = TreeChangeNotifier::forTree(t.root);
        Listener listener(notifier);
        t.a->setSize(3); // pending when the notifier goes
    }
    EXPECT_FALSE(t.root->isPublished());
    EXPECT_FALSE(t.a->isPublished());
    test::drainEvents(); // the queued delivery finds no notifier

    // The tree may go back to a worker (a debug build would assert otherwise).
    runOnWorker([&] {
        // With 6 against 4 for b, a is the larger child and must come first after the sort.
        t.a->setSize(6);
        t.root->sortChildren();
        t.root->relinkDescendantParentPointers();
    });
    EXPECT_EQ(t.docs->children().front(), t.a);

    // A new notifier starts clean.
    auto notifier = TreeChangeNotifier::forTree(t.root);
    // Neither the change left pending by the old notifier nor those made on the worker may reach
    // this listener.
    Listener listener(notifier);
    test::drainEvents();
    EXPECT_TRUE(listener.deliveries.empty());
}

TEST(TreeChangeNotifier, NodesThatDieBeforeTheDeliveryAreLeftOut)
{
    Tree t;
    auto notifier = TreeChangeNotifier::forTree(t.root);
    Listener listener(notifier);
    // Kept only as a key to look up; the node is freed below, so this pointer must not be
    // dereferenced.
    const FileNode *gone = t.b.get();
    t.b->setSize(1);
    // Takes away the tree's reference to b, which leaves the one in t.b as the last.
    t.docs->setChildren({t.a});
    t.b.reset(); // freed before the turn ends
    test::drainEvents();
    ASSERT_EQ(listener.deliveries.size(), 1u);
    EXPECT_EQ(listener.deliveries[0].changesOf(gone), 0);
    EXPECT_EQ(listener.deliveries[0].changesOf(t.docs.get()), TreeChange::Children);
}

TEST(TreeChangeNotifier, TwoTreesAreReportedSeparately)
{
    Tree one, two;
    auto n1 = TreeChangeNotifier::forTree(one.root);
    auto n2 = TreeChangeNotifier::forTree(two.root);
    // Each listener hears one notifier, so a change reported to the wrong tree would show up in
    // the other list.
    Listener l1(n1), l2(n2);
    two.a->setSize(77);
    test::drainEvents();
    EXPECT_TRUE(l1.deliveries.empty());
    ASSERT_EQ(l2.deliveries.size(), 1u);
    EXPECT_EQ(l2.deliveries[0].changesOf(two.a.get()), TreeChange::Size);

    // A node moved into the other tree reports there from then on.
    FileNodePtr moved = two.top;
    one.root->appendChild(moved);
    test::drainEvents();
    // Both lists are emptied because the move may itself cause deliveries; only the size change
    // that follows is to be counted.
    l1.deliveries.clear();
    l2.deliveries.clear();
    moved->setSize(5);
    test::drainEvents();
    ASSERT_EQ(l1.deliveries.size(), 1u);
    EXPECT_EQ(l1.deliveries[0].changesOf(moved.get()), TreeChange::Size);
    EXPECT_TRUE(l2.deliveries.empty());
}

using TreeChangeNotifierDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others, while few threads are
// likely to exist.
TEST_F(TreeChangeNotifierDeathTest, PublishedTreeMutatedOffTheMainThreadAsserts)
{
    // This style runs the test program afresh for the child process instead of only forking, which
    // matters because the statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Tree t;
    auto notifier = TreeChangeNotifier::forTree(t.root);
    // Expects the process to die with "main thread" in its error output. When NDEBUG is defined,
    // the macro just executes the statement and expects no death.
    EXPECT_DEBUG_DEATH(runOnWorker([&] { t.a->setSize(5); }), "main thread");
}
