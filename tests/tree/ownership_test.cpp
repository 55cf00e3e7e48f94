#include "tree/FileNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace mt;

namespace {

FileNodePtr node(const QString &name, const QString &path, bool dir, int64_t size = 1)
{
    return FileNode::create(name, path, dir, size, std::nullopt, std::nullopt, std::nullopt, {});
}

// root "/" > "docs" > "report.pdf", "notes.txt"; parent links set.
struct SmallTree {
    FileNodePtr root = node("Disk", "/", true);
    FileNodePtr docs = node("docs", "/docs", true);
    FileNodePtr report = node("report.pdf", "/docs/report.pdf", false, 7);
    FileNodePtr notes = node("notes.txt", "/docs/notes.txt", false, 3);
    SmallTree()
    {
        docs->setChildren({report, notes});
        root->setChildren({docs});
        root->relinkDescendantParentPointers();
    }
};

} // namespace

TEST(Ownership, RelinkSetsEveryDescendantsParentButNotTheRoots)
{
    SmallTree t;
    auto above = node("above", "/x", true);
    t.root->setParent(above);
    t.root->relinkDescendantParentPointers();
    EXPECT_EQ(t.docs->parent(), t.root);
    EXPECT_EQ(t.report->parent(), t.docs);
    EXPECT_EQ(t.notes->parent(), t.docs);
    EXPECT_EQ(t.root->parent(), above); // untouched
}

TEST(Ownership, ParentIsWeak)
{
    std::weak_ptr<FileNode> rootWatch, docsWatch, leafWatch;
    {
        SmallTree t;
        rootWatch = t.root;
        docsWatch = t.docs;
        leafWatch = t.report;
    }
    // Children do not keep their parents alive: the whole tree is gone.
    EXPECT_TRUE(rootWatch.expired());
    EXPECT_TRUE(docsWatch.expired());
    EXPECT_TRUE(leafWatch.expired());
}

TEST(Ownership, TreeIsFreedWhenTheRootIsReleased)
{
    SmallTree t;
    std::weak_ptr<FileNode> leaf = t.report, docs = t.docs;
    t.report.reset();
    t.notes.reset();
    t.docs.reset();
    EXPECT_FALSE(leaf.expired()); // the tree still owns it
    t.root.reset();
    EXPECT_TRUE(docs.expired());
    EXPECT_TRUE(leaf.expired());
}

// A rescan prunes a node a view still shows: the node stays valid, keeps its
// path, and its parent link lapses once the old parent is gone.
TEST(Ownership, PrunedNodeAHolderKeepsStaysValid)
{
    SmallTree t;
    FileNodePtr held = t.report;
    t.report.reset();

    t.docs->setChildren({t.notes}); // pruned
    EXPECT_EQ(held->path(), "/docs/report.pdf");
    EXPECT_EQ(held->parent(), t.docs); // weak link to a parent that still lives

    std::weak_ptr<FileNode> docsWatch = t.docs;
    t.root->setChildren({});
    t.docs.reset();
    t.notes.reset();
    EXPECT_TRUE(docsWatch.expired());
    EXPECT_EQ(held->parent(), nullptr);
    EXPECT_EQ(held->path(), "/docs/report.pdf");
    EXPECT_EQ(held->name(), "report.pdf");
    EXPECT_EQ(held->size(), 7);
}

TEST(Ownership, HeldSubtreeOutlivesItsTree)
{
    SmallTree t;
    FileNodePtr docs = t.docs;
    std::weak_ptr<FileNode> rootWatch = t.root;
    t.root.reset();
    t.docs.reset();
    t.report.reset();
    t.notes.reset();
    EXPECT_TRUE(rootWatch.expired());
    ASSERT_EQ(docs->children().size(), 2u);
    EXPECT_EQ(docs->children()[0]->path(), "/docs/report.pdf");
    EXPECT_EQ(docs->children()[0]->parent(), docs);
    EXPECT_EQ(docs->parent(), nullptr);
}

TEST(Ownership, SetParentSetsAndClearsTheLink)
{
    auto parent = node("p", "/p", true);
    auto child = node("c", "/p/c", false);
    child->setParent(parent);
    EXPECT_EQ(child->parent(), parent);
    child->setParent(nullptr);
    EXPECT_EQ(child->parent(), nullptr);

    // A file given children later can still be a parent.
    auto fileParent = node("f", "/f", false);
    auto grandchild = node("g", "/f/g", false);
    fileParent->appendChild(grandchild);
    grandchild->setParent(fileParent);
    EXPECT_EQ(grandchild->parent(), fileParent);
}

TEST(Ownership, RelinkMovesALinkToTheNewHolder)
{
    SmallTree t;
    auto other = node("other", "/other", true);
    other->setChildren({t.notes});
    other->relinkDescendantParentPointers();
    EXPECT_EQ(t.notes->parent(), other);
}

// A node made as a file can still be given children (a cache record can say
// so). Every way of giving them must leave the children leading back to it once
// it is relinked, also when the relink starts at that node.
TEST(Ownership, ChildrenOfANodeMadeAsAFileLeadBackToIt)
{
    using Attach = std::function<void(FileNode &, const FileNodePtr &, const FileNodePtr &)>;
    const std::vector<std::pair<const char *, Attach>> ways = {
        {"setChildren", [](FileNode &n, const FileNodePtr &a, const FileNodePtr &b) { n.setChildren({a, b}); }},
        {"appendChild", [](FileNode &n, const FileNodePtr &a, const FileNodePtr &b) {
             n.appendChild(a);
             n.appendChild(b);
         }},
        {"addChild", [](FileNode &n, const FileNodePtr &a, const FileNodePtr &b) {
             n.addChild(a);
             n.addChild(b);
         }},
        {"replaceChild", [](FileNode &n, const FileNodePtr &a, const FileNodePtr &b) {
             n.setChildren({node("old", "/r/old", false), node("old2", "/r/old2", false)});
             n.replaceChild(0, a);
             n.replaceChild(1, b);
         }},
    };
    for (const auto &[label, attach] : ways) {
        SCOPED_TRACE(label);
        FileNodePtr root = node("r", "/r", false);
        FileNodePtr fileKid = node("a", "/r/a", false);
        FileNodePtr folderKid = node("b", "/r/b", true);
        attach(*root, fileKid, folderKid);
        // A grandchild below a child that is itself a file with children.
        FileNodePtr grandchild = node("g", "/r/a/g", false);
        fileKid->appendChild(grandchild);

        root->relinkDescendantParentPointers();
        EXPECT_EQ(fileKid->parent().get(), root.get());
        EXPECT_EQ(folderKid->parent().get(), root.get());
        EXPECT_EQ(grandchild->parent().get(), fileKid.get());
        EXPECT_EQ(fileKid->path(), QString("/r/a"));
        EXPECT_EQ(grandchild->path(), QString("/r/a/g"));

        // The link stays weak: the root is freed when its last owner lets go.
        std::weak_ptr<FileNode> watch = root;
        root.reset();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(fileKid->parent().get(), nullptr);
    }
}

TEST(Ownership, RelinkFromAFileInsideATreeLeadsItsNewChildrenBackToIt)
{
    FileNodePtr root = node("Disk", "/", true);
    FileNodePtr file = node("f", "/f", false);
    root->setChildren({file});
    root->relinkDescendantParentPointers();

    // Children arrive after the file was linked; only the file's own subtree
    // is relinked.
    FileNodePtr kid = node("k", "/f/k", false);
    file->appendChild(kid);
    file->relinkDescendantParentPointers();
    EXPECT_EQ(kid->parent().get(), file.get());
    EXPECT_EQ(file->parent().get(), root.get());
}
