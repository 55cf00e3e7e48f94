// Merging listings into folders: paths, in-place updates of a rescan, items
// that share a name, the reordering of one changed child, and the finishing
// passes.
#include "rclone/RcloneTreeMerge.h"
#include "tree/FileNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace mt;
using namespace mt::RcloneTreeMerge;

namespace {

// Builds an entry as if listed directly in its folder, so the path is just the name. ID, type and
// time stay unset. Folders are passed with size -1, as in a real listing.
RcloneEntry entry(const QString &name, bool isDir, int64_t size)
{
    RcloneEntry e;
    e.path = name;
    e.name = name;
    e.isDir = isDir;
    e.rawSize = size;
    return e;
}

FileNodePtr folder(const QString &name, const QString &path)
{
    return FileNode::create(name, path, true, 0, {}, {}, {}, {});
}

// Finds the first child with exactly this name, or null. Where several children share a name the
// later ones cannot be reached this way, so those tests use the nodes that merge returns.
FileNodePtr child(const FileNodePtr &node, const char *name)
{
    for (const FileNodePtr &c : node->children())
        if (c->name() == QLatin1String(name))
            return c;
    return nullptr;
}

// The names come in the order the children are held, so comparing the list checks the sorting as
// well as the membership.
QStringList namesOf(const FileNode &node)
{
    QStringList out;
    for (const FileNodePtr &c : node.children())
        out << c->name();
    return out;
}

} // namespace

TEST(TreeMergePaths, NodePathsAndRemotePaths)
{
    // A parent path of "/" already ends in a slash, so no second one is added.
    EXPECT_EQ(childNodePath(QStringLiteral("/"), QStringLiteral("Photos")), QStringLiteral("/Photos"));
    EXPECT_EQ(childNodePath(QStringLiteral("mybucket"), QStringLiteral("Photos")), QStringLiteral("mybucket/Photos"));
    EXPECT_EQ(childNodePath(QStringLiteral("/Photos"), QStringLiteral("2024")), QStringLiteral("/Photos/2024"));

    // Remote paths are relative to the remote's root: "" for "/".
    EXPECT_EQ(rootRemotePart(QStringLiteral("/")), QString());
    EXPECT_EQ(rootRemotePart(QStringLiteral("mybucket")), QStringLiteral("mybucket"));
    // Slashes at both ends are stripped, while the one between the parts stays.
    EXPECT_EQ(rootRemotePart(QStringLiteral("/a/b/")), QStringLiteral("a/b"));
    // An empty parent part stands for the root, so the result must not start with a slash.
    EXPECT_EQ(childRemotePart(QString(), QStringLiteral("Photos")), QStringLiteral("Photos"));
    EXPECT_EQ(childRemotePart(QStringLiteral("Photos"), QStringLiteral("2024")), QStringLiteral("Photos/2024"));
}

TEST(TreeMerge, FreshListingGivesSortedNewNodes)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    std::vector<RcloneEntry> entries{entry(QStringLiteral("b.txt"), false, 5), entry(QStringLiteral("A"), true, -1),
                                     entry(QStringLiteral("c"), false, 7)};
    // The two steps belong together: prepare turns the entries into a plan for one folder and one
    // session, here 3, and merge applies that plan to the tree. What merge returns is the work
    // that follows, the listed subfolders with the paths needed to list them in turn.
    auto subs = merge(root, prepare(entries, QStringLiteral("/"), QString(), 3, root.get()));
    EXPECT_EQ(namesOf(*root), (QStringList{"c", "b.txt", "A"})); // sorting order: size, then name
    for (const FileNodePtr &c : root->children()) {
        EXPECT_EQ(c->scanGeneration(), 3);
        EXPECT_EQ(c->parent(), root);
        EXPECT_EQ(c->path(), QLatin1Char('/') + c->name());
    }
    EXPECT_EQ(root->size(), 0); // the merge leaves the size to refreshSize
    // 7 + 5 + 0 = 12, the folder A adding nothing yet.
    EXPECT_EQ(refreshSize(*root), 12);
    const FileNodePtr a = child(root, "A");
    EXPECT_EQ(a->size(), 0); // -1 reads as no size
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].node, a);
    EXPECT_EQ(subs[0].nodePath, QStringLiteral("/A"));
    EXPECT_EQ(subs[0].remotePart, QStringLiteral("A"));
}

// Planned on the scan task (prepare sees the folder) or again at merge time
// (it did not), the outcome is the same.
class TreeMergeRescan : public ::testing::TestWithParam<bool> {
protected:
    PreparedListing prepared(std::vector<RcloneEntry> entries, const FileNodePtr &f, const QString &path,
                             const QString &part, int session)
    {
        // With true, prepare can match the entries against the folder's present children. With
        // false it gets null, so that matching is left to merge.
        return prepare(std::move(entries), path, part, session, GetParam() ? f.get() : nullptr);
    }
};

TEST_P(TreeMergeRescan, ReplacesByNameAndKeepsFolderSubtrees)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    // Session 1 builds the state to be rescanned: two folders, each then filled by a merge of its
    // own, and one file.
    merge(root, prepared({entry("keep", true, -1), entry("gone.txt", false, 1), entry("flip", true, -1)}, root,
                         QStringLiteral("/"), QString(), 1));
    FileNodePtr keep = child(root, "keep");
    FileNodePtr flip = child(root, "flip");
    merge(keep, prepared({entry("inner.txt", false, 4)}, keep, QStringLiteral("/keep"), QStringLiteral("keep"), 1));
    merge(flip, prepared({entry("x", false, 4)}, flip, QStringLiteral("/flip"), QStringLiteral("flip"), 1));
    FileNodePtr inner = keep->children()[0];

    // Session 2 changes every kind of thing at once: "flip" turns from folder into file, "new"
    // appears, "gone.txt" is missing and "keep" is listed again.
    auto subs = merge(root, prepared({entry("flip", false, 9), entry("new", false, 2), entry("keep", true, -1)}, root,
                                     QStringLiteral("/"), QString(), 2));
    // The order goes by size: 9, 2, 1, then "keep", whose -1 counts as 0. The 4 bytes of its inner
    // file are not added by the merge.
    EXPECT_EQ(namesOf(*root), (QStringList{"flip", "new", "gone.txt", "keep"}));
    FileNodePtr keep2 = child(root, "keep");
    // The variable keep still holds the old node, so a new one cannot have been given the same
    // address and the comparison is sound.
    EXPECT_NE(keep2, keep);                          // a fresh node each listing
    EXPECT_EQ(keep2->scanGeneration(), 2);
    ASSERT_EQ(keep2->children().size(), 1u);         // its old subtree, until its own listing
    EXPECT_EQ(keep2->children()[0], inner);
    // The moved subtree must point to its new parent. A link left on the replaced node would lead
    // out of the tree.
    EXPECT_EQ(inner->parent(), keep2);
    EXPECT_EQ(inner->scanGeneration(), 1);
    EXPECT_EQ(child(root, "gone.txt")->scanGeneration(), 1); // not listed: old mark, pruned later
    EXPECT_TRUE(child(root, "flip")->children().empty());    // folder turned file: no subtree
    EXPECT_FALSE(child(root, "flip")->isDirectory());
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].node, keep2);
}

TEST_P(TreeMergeRescan, EntriesSharingANameStaySeparateAndMeetOldNodesByOccurrence)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    // Remotes can hold two folders of the same name. Both must become nodes and both must be
    // listed later, so neither may overwrite the other.
    auto subs = merge(root, prepared({entry("x", true, -1), entry("y", false, 3), entry("x", true, -1)}, root,
                                     QStringLiteral("/"), QString(), 1));
    ASSERT_EQ(root->children().size(), 3u);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_NE(subs[0].node, subs[1].node);
    // Both folders have the same node path and the same remote part, so only the node itself tells
    // them apart. Finding the target by path would put both listings into one folder.
    merge(subs[0].node, prepared({entry("first", false, 1)}, subs[0].node, QStringLiteral("/x"), QStringLiteral("x"), 1));
    merge(subs[1].node, prepared({entry("second", false, 1)}, subs[1].node, QStringLiteral("/x"), QStringLiteral("x"), 1));

    // A rescan that lists three "x": the first two take over the two old
    // subtrees in order, the third is new and empty.
    auto again = merge(root, prepared({entry("x", true, -1), entry("x", true, -1), entry("x", true, -1)}, root,
                                      QStringLiteral("/"), QString(), 2));
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(namesOf(*again[0].node), QStringList{"first"});
    EXPECT_EQ(namesOf(*again[1].node), QStringList{"second"});
    EXPECT_TRUE(again[2].node->children().empty());
    EXPECT_EQ(namesOf(*root), (QStringList{"y", "x", "x", "x"}));
}

TEST_P(TreeMergeRescan, NamesThatCollateTheSameKeepOneOrderWhateverTheListingOrder)
{
    // "a" and "A" collate the same; with equal sizes they go by code point
    // ("A" first), not by the order of a listing.
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    // The two listings give the same names in opposite orders. A stable sort that took them as
    // equal would keep the listing order, and the children would swap places from one scan to the
    // next.
    merge(root, prepared({entry("a", false, 0), entry("A", false, 0)}, root, QStringLiteral("/"), QString(), 1));
    ASSERT_EQ(namesOf(*root), (QStringList{"A", "a"}));
    merge(root, prepared({entry("A", false, 0), entry("a", false, 0)}, root, QStringLiteral("/"), QString(), 2));
    EXPECT_EQ(namesOf(*root), (QStringList{"A", "a"}));
    // The new mark on both nodes shows that the second listing was really applied, and that the
    // order did not hold merely because nothing happened.
    EXPECT_EQ(root->children()[0]->scanGeneration(), 2);
    EXPECT_EQ(root->children()[1]->scanGeneration(), 2);
}

// Bool() runs each test of the fixture twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(PlannedEarlyOrLate, TreeMergeRescan, ::testing::Bool());

TEST(TreeMerge, EmptyListingChangesNothing)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    // No folder is passed to prepare here, so the plan is made at merge time.
    merge(root, prepare({entry("a", false, 1)}, QStringLiteral("/"), QString(), 1));
    FileNodePtr a = root->children()[0];
    // A merge does not remove what a listing leaves out, so an empty one keeps even the same node
    // object. Removal is left to pruneStaleNodes.
    EXPECT_TRUE(merge(root, prepare({}, QStringLiteral("/"), QString(), 2)).empty());
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0], a);
}

TEST(TreeMerge, NamesMatchExactly)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    merge(root, prepare({entry("Photos", false, 1)}, QStringLiteral("/"), QString(), 1));
    // Names that differ only in case are different items, so the second listing adds a node beside
    // the first. The larger "photos" (2) sorts before "Photos" (1).
    merge(root, prepare({entry("photos", false, 2)}, QStringLiteral("/"), QString(), 2));
    EXPECT_EQ(namesOf(*root), (QStringList{"photos", "Photos"}));
}

TEST(TreeMerge, RefreshAggregatedSizeSumsSharesAndSorts)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    // The children are set in ascending order, so the swap below can only come from the refresh.
    // The shares follow from the new sum: 75 / 100 = 0.75.
    root->setChildren({FileNode::create("small", "/small", false, 25, {}, {}, {}, {}),
                       FileNode::create("big", "/big", false, 75, {}, {}, {}, {})});
    EXPECT_EQ(refreshAggregatedSize(*root), 100);
    EXPECT_EQ(root->size(), 100);
    EXPECT_EQ(namesOf(*root), (QStringList{"big", "small"}));
    EXPECT_DOUBLE_EQ(root->children()[0]->fractionOfParent(), 0.75);
}

// Moving one changed child gives exactly what a full stable sort gives, ties
// and equal names included.
TEST(TreeMerge, RepositionEqualsAStableSort)
{
    // The fixed seed makes a failing round repeatable. Eight names and the four sizes 0, 10, 20
    // and 30 for up to 12 children produce many ties and equal names.
    QRandomGenerator rng(7);
    const QStringList pool{"a", "A", "b", "file9", "file10", "Beta", "alpha", "x"};
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + int(rng.bounded(12));
        std::vector<FileNodePtr> kidsA, kidsB;
        for (int i = 0; i < n; ++i) {
            const QString name = pool[int(rng.bounded(pool.size()))];
            const int64_t size = int64_t(rng.bounded(4)) * 10;
            kidsA.push_back(FileNode::create(name, name, false, size, {}, {}, {}, {}));
        }
        FileNodePtr a = folder("a", "/a");
        a->setChildren(kidsA);
        // repositionChild moves a single child, so the others must already be in order before the
        // size changes.
        a->sortImmediateChildren();
        const size_t changed = rng.bounded(quint32(n));
        // The new size can reach 40, above every sibling, and it can also equal the old size, in
        // which case the child may not need to move at all.
        const int64_t newSize = int64_t(rng.bounded(5)) * 10;
        // The second folder gets its own copies, made after the sort. Both start in the same
        // order, and a size change in one does not reach the other.
        for (const FileNodePtr &c : a->children())
            kidsB.push_back(FileNode::create(c->name(), c->path(), false, c->size(), {}, {}, {}, {}));
        FileNodePtr b = folder("b", "/b");
        b->setChildren(kidsB);
        a->children()[changed]->setSize(newSize);
        b->children()[changed]->setSize(newSize);

        size_t index = changed;
        // The index goes in as the changed child's position and comes back as its new one, which
        // the assertion on the size relies on.
        repositionChild(*a, index);
        b->sortImmediateChildren();
        ASSERT_EQ(a->children()[index]->size(), newSize);
        for (int i = 0; i < n; ++i) {
            // Same order by (size, name) and same relative order of ties: compare
            // the original positions through the paired nodes' sizes and names.
            ASSERT_EQ(a->children()[size_t(i)]->name(), b->children()[size_t(i)]->name()) << round;
            ASSERT_EQ(a->children()[size_t(i)]->size(), b->children()[size_t(i)]->size()) << round;
        }
    }
}

TEST(TreeMerge, PruneKeepsOnlyThisScansNodes)
{
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    merge(root, prepare({entry("d", true, -1), entry("old", false, 5)}, QStringLiteral("/"), QString(), 1));
    FileNodePtr d = child(root, "d");
    merge(d, prepare({entry("f1", false, 1), entry("f2", false, 2)}, QStringLiteral("/d"), QStringLiteral("d"), 1));
    // Marks are set by hand as a second scan would leave them: "d" and "f1" carry 2, while "old"
    // and "f2" keep 1. The prune therefore has something to remove on both levels.
    child(d, "f1")->setScanGeneration(2);
    d->setScanGeneration(2);
    pruneStaleNodes(*root, 2);
    EXPECT_EQ(namesOf(*root), QStringList{"d"});
    EXPECT_EQ(namesOf(*d), QStringList{"f1"});
}

TEST(TreeMerge, PropagateSizesSumsEveryFolderAgain)
{
    // After a prune, a folder's size computed during the walk may still hold a
    // deleted file: the finishing pass sums again from what is left.
    FileNodePtr root = folder(QStringLiteral("Drive"), QStringLiteral("/"));
    merge(root, prepare({entry("d", true, -1), entry("f", false, 5)}, QStringLiteral("/"), QString(), 1));
    FileNodePtr d = child(root, "d");
    merge(d, prepare({entry("g", false, 3)}, QStringLiteral("/d"), QStringLiteral("d"), 1));
    // Wrong sizes are planted on all three folders so that none can pass by chance. The sums must
    // come from the children alone: d = 3, the empty folder = 0, root = 3 + 5 + 0 = 8.
    d->setSize(1000);
    root->setSize(2000);
    FileNodePtr empty = folder(QStringLiteral("e"), QStringLiteral("/e"));
    empty->setSize(77);
    root->appendChild(empty);
    propagateSizes(*root);
    EXPECT_EQ(d->size(), 3);
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(root->size(), 8);
    EXPECT_EQ(child(root, "f")->size(), 5); // a file keeps its own size
}

TEST(TreeMerge, PassesOverAMillionLevelChainDoNotRecurse)
{
    FileNodePtr root = folder(QStringLiteral("r"), QStringLiteral("/"));
    // A raw pointer is enough for walking down, because each node is owned by its parent's list of
    // children once appended.
    FileNode *tip = root.get();
    for (int i = 0; i < 1'000'000; ++i) {
        FileNodePtr next = folder(QStringLiteral("d"), QStringLiteral("d"));
        next->setScanGeneration(1);
        tip->appendChild(next);
        tip = next.get();
    }
    // The only bytes sit at the very bottom, so the root can reach 9 only if the sum climbs
    // through every level.
    tip->appendChild(FileNode::create("f", "f", false, 9, {}, {}, {}, {}));
    tip->children()[0]->setScanGeneration(1);
    clearScanMarks(*root);
    // The deepest folder is checked, as a pass that stopped early would leave its mark at 1.
    EXPECT_EQ(tip->scanGeneration(), 0);
    propagateSizes(*root);
    EXPECT_EQ(root->size(), 9);
    // The marks are now 0 and not 5, so the root's only child goes and the whole chain with it.
    // Releasing a million nested nodes must not recurse either, or the stack could overflow.
    pruneStaleNodes(*root, 5);
    EXPECT_TRUE(root->children().empty());
}
