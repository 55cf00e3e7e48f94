#include "tree/FileNode.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace mt;
using ::testing::ElementsAre;

namespace {

FileNodePtr file(const QString &name, int64_t size, std::optional<QString> mime = std::nullopt)
{
    return FileNode::create(name, "/" + name, false, size, std::nullopt, std::nullopt, mime, {});
}

FileNodePtr folder(const QString &name, const QString &path, int64_t size = 0)
{
    return FileNode::create(name, path, true, size, std::nullopt, std::nullopt, std::nullopt, {});
}

std::vector<const FileNode *> identities(const std::vector<FileNodePtr> &nodes)
{
    std::vector<const FileNode *> out;
    for (const auto &n : nodes)
        out.push_back(n.get());
    return out;
}

} // namespace

TEST(FileNode, CreateStoresEveryArgumentAsGiven)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    auto child = file("c", 99);
    auto node = FileNode::create("Report.pdf", "/Docs/Report.pdf", false, 4096, date,
                                 QString("0AbCdEf-id"), QString("application/pdf"), {child});
    EXPECT_EQ(node->name(), "Report.pdf");
    EXPECT_EQ(node->path(), "/Docs/Report.pdf");
    EXPECT_FALSE(node->isDirectory());
    EXPECT_EQ(node->size(), 4096); // not derived from the children
    EXPECT_EQ(node->modifiedDate(), date);
    EXPECT_EQ(node->providerID(), QString("0AbCdEf-id"));
    EXPECT_EQ(node->mimeType(), QString("application/pdf"));
    EXPECT_THAT(identities(node->children()), ElementsAre(child.get()));
    EXPECT_EQ(node->fractionOfParent(), 0);
    EXPECT_EQ(node->scanGeneration(), 0);
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_EQ(child->parent(), nullptr); // children given to create() are not linked
}

TEST(FileNode, ScanMarksOfSixtyFourBitSessions)
{
    struct Case {
        int64_t session;
        int mark;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {int64_t(INT32_MAX), INT32_MAX},
        {int64_t(1) << 31, INT32_MIN},
        {(int64_t(1) << 32) - 1, -1},
        {int64_t(1) << 32, INT32_MIN}, // low bits 0: never the unmarked 0
        {(int64_t(1) << 32) + 1, 1},
        {(int64_t(5) << 32) + 7, 7},
        {-1, -1},
        {INT64_MAX, -1},
        {INT64_MIN, INT32_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileNode::scanMarkOf(c.session), c.mark) << c.session;
    // Sessions that follow each other keep apart across the 32-bit border.
    const int64_t border = int64_t(1) << 32;
    for (int64_t s = border - 4; s < border + 4; ++s) {
        EXPECT_NE(FileNode::scanMarkOf(s), 0) << s;
        EXPECT_NE(FileNode::scanMarkOf(s), FileNode::scanMarkOf(s + 1)) << s;
        EXPECT_NE(FileNode::scanMarkOf(s), FileNode::scanMarkOf(s + 2)) << s;
    }
}

TEST(FileNode, AbsentAndEmptyOptionalsStayApart)
{
    auto absent = FileNode::create("a", "/a", false, 0, std::nullopt, std::nullopt, std::nullopt, {});
    EXPECT_FALSE(absent->modifiedDate());
    EXPECT_FALSE(absent->providerID());
    EXPECT_FALSE(absent->mimeType());

    auto empty = FileNode::create("", "", true, 0, QDateTime(), QString(""), QString(""), {});
    ASSERT_TRUE(empty->providerID());
    EXPECT_EQ(*empty->providerID(), "");
    ASSERT_TRUE(empty->mimeType());
    EXPECT_EQ(*empty->mimeType(), "");
    EXPECT_TRUE(empty->modifiedDate().has_value());
    EXPECT_EQ(empty->name(), "");
    EXPECT_EQ(empty->path(), "");
}

// Names and paths are stored compactly; whatever the text, it reads back exactly.
TEST(FileNode, TextsReadBackExactly)
{
    const QString texts[] = {
        "a",
        "exactly-twenty-eight-chars!!",      // the inline limit for Latin-1
        "twenty-nine characters long!!",     // one more: goes to the heap
        QString::fromUtf8("Übersicht é ß"), // Latin-1 beyond ASCII
        QString::fromUtf8("照片 2024"),        // needs UTF-16
        QString::fromUtf8("日本語のとても長いファイル名です.txt"), // UTF-16, beyond inline
        QString::fromUtf8("emoji 😀 name"),   // surrogate pairs
        QString(QChar(0xD800)) + "lone",     // a lone surrogate a listing could carry
        QString(300, QLatin1Char('x')),      // longer than any length byte
    };
    for (const QString &t : texts) {
        auto parent = folder("p", "/p");
        auto node = FileNode::create(t, "/p/" + t, false, 1, std::nullopt, t, t, {});
        parent->appendChild(node); // the path is now shared with the folder's
        EXPECT_EQ(node->name(), t);
        EXPECT_EQ(node->path(), "/p/" + t);
        EXPECT_EQ(node->providerID(), t);
        EXPECT_EQ(node->mimeType(), t);
    }
}

// A child whose path is not its folder's path plus its name keeps its own.
TEST(FileNode, PathsReadAsGivenWhateverTheFolder)
{
    struct Case {
        QString folderPath, childName, childPath;
    } cases[] = {
        {"/", "docs", "/docs"},
        {"/photos", "docs", "/photos/docs"},
        {"", "docs", "/docs"},
        {"mybucket", "a.txt", "mybucket/a.txt"},
        {"/photos", "docs", "/photos//docs"},
        {"/photos", "docs", "/photo/sdocs"},
        {"/photos", "docs", "docs"},          // rclone's bare path of listDirectory
        {"/photos", "docs", "/photos/Docs"},  // case differs from the name
        {"/photos/", "docs", "/photos/docs"}, // trailing slash: only "/" counts as empty
        {"/", "docs", "//docs"},
    };
    for (const Case &c : cases) {
        auto parent = folder("f", c.folderPath);
        auto child = FileNode::create(c.childName, c.childPath, false, 1, std::nullopt,
                                      std::nullopt, std::nullopt, {});
        parent->appendChild(child);
        EXPECT_EQ(child->path(), c.childPath) << c.folderPath.toStdString();
        EXPECT_EQ(parent->path(), c.folderPath);
    }
}

TEST(FileNode, PathsSurviveNestingAndMoves)
{
    auto root = folder("root", "/");
    auto a = folder("a", "/a");
    auto b = folder("b", "/a/b");
    auto c = FileNode::create("c", "/a/b/c", false, 1, std::nullopt, std::nullopt, std::nullopt, {});
    b->appendChild(c);
    a->appendChild(b);
    root->appendChild(a);
    EXPECT_EQ(a->path(), "/a");
    EXPECT_EQ(b->path(), "/a/b");
    EXPECT_EQ(c->path(), "/a/b/c");

    // A replacement folder with the same path takes over the old one's children.
    auto b2 = FileNode::create("b", "/a/b", true, 0, std::nullopt, std::nullopt, std::nullopt,
                               b->children());
    a->replaceChild(0, b2);
    b.reset();
    EXPECT_EQ(c->path(), "/a/b/c");

    // Moved under a folder it does not derive from: still its own path.
    auto other = folder("o", "/other");
    other->appendChild(c);
    EXPECT_EQ(c->path(), "/a/b/c");
}

// Nodes made with a folder's shared path read the same paths as nodes given
// the joined text, wherever they end up.
TEST(FileNode, NodesMadeInAFolderPathReadTheJoinedPath)
{
    struct Case {
        QString folderPath, name, expected;
    } cases[] = {
        {"/", "docs", "/docs"},
        {"/photos", "docs", "/photos/docs"},
        {"", "docs", "/docs"},
        {"/photos/", "docs", "/photos//docs"},
        {"/photos", QString::fromUtf8("Übersicht €"), QString::fromUtf8("/photos/Übersicht €")},
        {"/photos", QString(40, QLatin1Char('n')), "/photos/" + QString(40, QLatin1Char('n'))},
    };
    for (const Case &c : cases) {
        const FileNode::FolderPath in(c.folderPath);
        auto made = FileNode::create(c.name, in, false, 3, std::nullopt, QString("text/plain"));
        EXPECT_EQ(made->path(), c.expected) << c.folderPath.toStdString();
        EXPECT_EQ(made->name(), c.name);
        EXPECT_EQ(made->size(), 3);
        EXPECT_EQ(made->mimeType(), std::optional<QString>("text/plain"));

        // Taken in by a folder of that path, by one that shares its own path
        // with its parent, and by one of another path.
        auto own = folder("f", c.folderPath);
        own->appendChild(made);
        EXPECT_EQ(made->path(), c.expected);
        EXPECT_EQ(own->path(), c.folderPath);

        auto top = folder("top", "/top");
        auto derived = folder("sub", "/top/sub");
        top->appendChild(derived);
        auto inSub = FileNode::create(c.name, FileNode::FolderPath("/top/sub"), false, 1, std::nullopt,
                                      std::nullopt);
        derived->appendChild(inSub);
        EXPECT_EQ(inSub->path(), "/top/sub/" + c.name);
        EXPECT_EQ(derived->path(), "/top/sub");

        auto other = folder("o", "/other");
        other->appendChild(made);
        EXPECT_EQ(made->path(), c.expected);
    }
}

// A folder made in a folder path takes in children made in its own path, and
// keeps reading its own path when the folder path it was made with is gone.
TEST(FileNode, FolderPathsOutliveTheirMaker)
{
    FileNodePtr root = folder("root", "/r");
    FileNodePtr sub;
    FileNodePtr leaf;
    {
        const FileNode::FolderPath inRoot("/r");
        sub = FileNode::create(u"sub", inRoot, true, 0, std::nullopt, std::nullopt);
        FileNode::FolderPath inSub("/r/sub");
        leaf = FileNode::create(u"leaf", inSub, false, 5, std::nullopt, std::nullopt);
        FileNode::FolderPath copy(inSub);
        copy = copy;
        copy = FileNode::FolderPath("/elsewhere");
    }
    sub->setChildren({leaf});
    root->setChildren({sub});
    root->relinkDescendantParentPointers();
    EXPECT_EQ(sub->path(), "/r/sub");
    EXPECT_EQ(leaf->path(), "/r/sub/leaf");
    EXPECT_EQ(leaf->parent(), sub);
    EXPECT_EQ(sub->parent(), root);
    root.reset();
    EXPECT_EQ(leaf->path(), "/r/sub/leaf");
}

TEST(FileNode, ReorderChildrenMovesThemIntoTheGivenOrder)
{
    auto node = folder("n", "/n");
    auto a = file("a", 1), b = file("b", 2), c = file("c", 3);
    node->setChildren({a, b, c});
    const uint32_t order[] = {2, 0, 1};
    node->reorderChildren(order);
    EXPECT_THAT(identities(node->children()), ElementsAre(c.get(), a.get(), b.get()));
    EXPECT_EQ(a.use_count(), 2); // the folder's reference and this one: nothing copied
#ifdef NDEBUG
    node->reorderChildren({}); // wrong length on a folder of three
    const uint32_t repeated[] = {0, 0, 1};
    node->reorderChildren(repeated);
    const uint32_t outOfRange[] = {0, 1, 3};
    node->reorderChildren(outOfRange);
    EXPECT_THAT(identities(node->children()), ElementsAre(c.get(), a.get(), b.get()));
#endif
    auto empty = folder("e", "/e");
    empty->reorderChildren({});
    EXPECT_TRUE(empty->children().empty());
}

TEST(FileNode, IdIsStablePerNodeAndDistinct)
{
    auto a = file("a", 1);
    auto b = file("b", 1);
    const QUuid idA = a->id();
    EXPECT_FALSE(idA.isNull());
    EXPECT_EQ(idA.version(), QUuid::Random);
    EXPECT_EQ(a->id(), idA);
    EXPECT_NE(b->id(), idA);
    // Another thread sees the same identity.
    QUuid seen;
    std::thread([&] { seen = a->id(); }).join();
    EXPECT_EQ(seen, idA);
}

TEST(FileNode, AddChildAppendsAndAddsSizeOnly)
{
    auto node = folder("n", "/n", 10);
    auto first = file("first", 1);
    node->appendChild(first);
    EXPECT_EQ(node->size(), 10); // appendChild leaves the size alone
    auto child = file("child", 5);
    node->addChild(child);
    EXPECT_EQ(node->size(), 15);
    EXPECT_THAT(identities(node->children()), ElementsAre(first.get(), child.get()));
    EXPECT_EQ(child->parent(), nullptr);
}

TEST(FileNode, AddChildSaturatesInsteadOfWrapping)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    auto big = folder("big", "/big", max - 1);
    big->addChild(file("x", 5));
    EXPECT_EQ(big->size(), max);
    auto low = folder("low", "/low", min + 1);
    low->addChild(file("y", -5));
    EXPECT_EQ(low->size(), min);
}

TEST(FileNode, SortedChildrenIsTheStoredOrder)
{
    auto node = folder("n", "/n");
    auto small = file("small", 1), large = file("large", 100), mid = file("mid", 50);
    node->appendChild(small);
    node->appendChild(large);
    node->appendChild(mid);
    EXPECT_THAT(identities(node->sortedChildren()), ElementsAre(small.get(), large.get(), mid.get()));
}

TEST(FileNode, RebalanceSetsSharesOfDirectChildrenOnly)
{
    auto parent = folder("p", "/p", 100);
    auto a = folder("a", "/p/a", 60), b = file("b", 40), big = file("big", 250);
    auto grandchild = file("g", 30);
    a->appendChild(grandchild);
    parent->setChildren({a, b, big});
    parent->rebalanceChildren();
    EXPECT_DOUBLE_EQ(a->fractionOfParent(), 0.6);
    EXPECT_DOUBLE_EQ(b->fractionOfParent(), 0.4);
    EXPECT_DOUBLE_EQ(big->fractionOfParent(), 2.5); // not clamped
    EXPECT_EQ(grandchild->fractionOfParent(), 0);   // not recursive
}

TEST(FileNode, RebalanceOfAnEmptyParentKeepsOldShares)
{
    auto parent = folder("p", "/p", 0);
    auto fresh = file("fresh", 10), earlier = file("earlier", 10);
    earlier->setFractionOfParent(0.25);
    parent->setChildren({fresh, earlier});
    parent->rebalanceChildren();
    EXPECT_EQ(fresh->fractionOfParent(), 0);
    EXPECT_EQ(earlier->fractionOfParent(), 0.25);
    parent->setSize(-3);
    parent->rebalanceChildren();
    EXPECT_EQ(earlier->fractionOfParent(), 0.25);
}

TEST(FileNode, DisplayKindTable)
{
    struct Case {
        std::optional<QString> mime;
        std::optional<QString> kind;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},
        {QString("application/vnd.google-apps.document"), QString("Google Doc")},
        {QString("application/vnd.google-apps.spreadsheet"), QString("Google Sheet")},
        {QString("application/vnd.google-apps.presentation"), QString("Google Slides")},
        {QString("application/vnd.google-apps.form"), QString("Google Form")},
        {QString("application/vnd.google-apps.drawing"), QString("Google Drawing")},
        {QString("application/vnd.google-apps.site"), QString("Google Site")},
        {QString("application/vnd.google-apps.shortcut"), QString("Shortcut")},
        {QString("application/vnd.google-apps.map"), QString("Google My Maps")},
        {QString("application/vnd.google-apps.script"), QString("Apps Script")},
        {QString("Application/PDF"), QString("PDF")},
        {QString("text/plain"), QString("Plain text")},
        {QString("text/plain; charset=utf-8"), QString("text/plain; charset=utf-8")},
        {QString("IMAGE/PNG"), QString("Image")},
        {QString("video/mp4"), QString("Video")},
        {QString("audio/x-flac"), QString("Audio")},
        {QString("application/vnd.google-apps.folder"), QString("application/vnd.google-apps.folder")},
        {QString("Text/CSV"), QString("text/csv")},
        {QString("image"), QString("image")},
    };
    for (const Case &c : cases) {
        auto node = FileNode::create("f", "/f", false, 0, std::nullopt, std::nullopt, c.mime, {});
        EXPECT_EQ(node->displayKind(), c.kind) << c.mime.value_or("<absent>").toStdString();
    }
}

TEST(FileNode, FormattedSizeOnAnyThread)
{
    auto node = file("f", 1'300);
    EXPECT_EQ(node->formattedSize(), "1.3 KB");
    QString fromWorker;
    std::thread([&] { fromWorker = node->formattedSize(); }).join();
    EXPECT_EQ(fromWorker, "1.3 KB");
    EXPECT_EQ(file("g", 999)->formattedSize(), "999 bytes");
}

TEST(FileNode, ManyDistinctMimeTypesAllReadBack)
{
    // More distinct types than the process keeps shared copies of.
    std::vector<FileNodePtr> nodes;
    for (int i = 0; i < 5000; ++i)
        nodes.push_back(file("f", 1, QString("application/x-made-up-%1").arg(i)));
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(nodes[size_t(i)]->mimeType(), QString("application/x-made-up-%1").arg(i));
}

TEST(FileNode, NullChildrenAreNotKeptInReleaseBuilds)
{
#ifdef NDEBUG
    auto node = folder("n", "/n");
    auto a = file("a", 1);
    node->setChildren({a, nullptr});
    EXPECT_THAT(identities(node->children()), ElementsAre(a.get()));
    node->appendChild(nullptr);
    EXPECT_EQ(node->children().size(), 1u);
#else
    GTEST_SKIP() << "asserts in debug builds";
#endif
}

// The allocation-free readers give the same texts as name() and mimeType(), for
// every way a name is stored: short and long, Latin-1 and beyond.
TEST(FileNode, NameViewAndAppendNameGiveTheStoredName)
{
    const QString names[] = {
        QString(),
        "a",
        "report.pdf",
        QString(28, QChar(u'x')),             // the longest kept inside the node
        QString(29, QChar(u'x')),             // the shortest kept outside
        QString::fromUtf8("caf\u00e9 \u00ff"), // Latin-1 beyond ASCII
        QString::fromUtf8("\u65e5\u672c"),    // UTF-16, short
        QString::fromUtf8("\u65e5\u672c\u8a9e ") + QString(20, QChar(u'z')), // UTF-16, long
        QString::fromUtf8("\U0001F600.png"),  // a surrogate pair
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const FileNodePtr n = file(name, 1);
        const QAnyStringView view = n->nameView();
        EXPECT_EQ(view.toString(), name);
        EXPECT_EQ(view.size(), name.size());
        // It reads the node's own storage, so it is the same every time.
        EXPECT_EQ(n->nameView().data(), view.data());

        QString out = "dir/";
        n->appendName(out);
        EXPECT_EQ(out, "dir/" + name);
    }
}

TEST(FileNode, MimeTypeSharedIsTheStoredTypeWithoutACopy)
{
    const FileNodePtr none = file("a", 1);
    EXPECT_EQ(none->mimeTypeShared(), nullptr);

    const FileNodePtr empty = file("b", 1, QString());
    ASSERT_NE(empty->mimeTypeShared(), nullptr);
    EXPECT_TRUE(empty->mimeTypeShared()->isEmpty());

    const FileNodePtr pdf = file("c.pdf", 1, QString("application/pdf"));
    const FileNodePtr other = file("d.pdf", 2, QString("application/pdf"));
    ASSERT_NE(pdf->mimeTypeShared(), nullptr);
    EXPECT_EQ(*pdf->mimeTypeShared(), "application/pdf");
    EXPECT_EQ(*pdf->mimeTypeShared(), *pdf->mimeType());
    EXPECT_EQ(pdf->mimeTypeShared(), pdf->mimeTypeShared());
    // A common type is kept once for all nodes.
    EXPECT_EQ(pdf->mimeTypeShared(), other->mimeTypeShared());
}
