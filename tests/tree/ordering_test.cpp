/*
 * Checks the order that sorting gives a folder's children: larger size first, equal sizes by
 * collated name, and names that collate the same by code point. Most tests build a flat folder
 * from a list of entries, sort it, read the names back as a copy and compare them with the
 * expected list. One test sorts a nested tree in a single call, and the last calls the name
 * comparison directly. The results depend on the default QLocale, which the whole process shares,
 * so the test that changes it must put it back.
 */
#include "tree/FileNode.h"
#include "tree/NameCollation.h"

#include <QLocale>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using ::testing::ElementsAreArray;

namespace {

// The name is borrowed, not owned, so the string behind it must live until folderOf has run.
struct Entry {
    const char *name;
    int64_t size;
};

// Children are appended in the order given and nothing here sorts them, so a test must call a sort
// itself before it checks names.
FileNodePtr folderOf(const std::vector<Entry> &entries)
{
    auto folder = FileNode::create("f", "/f", true, 0, std::nullopt, std::nullopt, std::nullopt, {});
    for (const Entry &e : entries)
        folder->appendChild(FileNode::create(QString::fromUtf8(e.name), QString("/f/") + e.name, false,
                                             e.size, std::nullopt, std::nullopt, std::nullopt, {}));
    return folder;
}

// Returns copies, so a result taken before a second sort can be compared with one taken after it.
std::vector<QString> namesOf(const FileNodePtr &folder)
{
    std::vector<QString> out;
    for (const auto &c : folder->children())
        out.push_back(c->name());
    return out;
}

std::vector<QString> qstrings(const std::vector<const char *> &names)
{
    std::vector<QString> out;
    for (const char *n : names)
        out.push_back(QString::fromUtf8(n));
    return out;
}

// Restores the test locale however a test ends.
struct LocaleGuard {
    // A default-constructed QLocale is a copy of the current default, so the guard must be created
    // before the test calls setDefault.
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

} // namespace

TEST(Ordering, ChildrenOrderTable)
{
    // Rows with equal sizes test the name rules. In the last row all three names count as file 1,
    // so code points decide: '0' sorts before '1', which puts file001 before file01 and file01
    // before file1.
    struct Case {
        const char *what;
        std::vector<Entry> input;
        std::vector<const char *> expected;
    } cases[] = {
        {"larger first", {{"small", 1}, {"large", 300}, {"mid", 20}}, {"large", "mid", "small"}},
        {"digits by value", {{"file10", 5}, {"file9", 5}}, {"file9", "file10"}},
        {"case ignored", {{"Beta", 5}, {"alpha", 5}}, {"alpha", "Beta"}},
        {"size beats name", {{"a", 1}, {"b", 2}}, {"b", "a"}},
        {"size 0 after every positive size", {{"zero", 0}, {"one", 1}, {"a-zero", 0}, {"big", 9}},
         {"big", "one", "a-zero", "zero"}},
        {"negative after 0", {{"neg", -1}, {"zero", 0}}, {"zero", "neg"}},
        {"numeric runs inside names", {{"v1.10.2", 3}, {"v1.9.10", 3}, {"v1.9.9", 3}},
         {"v1.9.9", "v1.9.10", "v1.10.2"}},
        {"accents sort after the bare letter", {{"résumé", 4}, {"resume", 4}, {"rest", 4}},
         {"rest", "resume", "résumé"}},
        {"names that collate the same: by code point", {{"Same", 7}, {"same", 7}, {"SAME", 7}},
         {"SAME", "Same", "same"}},
        {"the same whatever order they came in", {{"same", 7}, {"SAME", 7}, {"Same", 7}},
         {"SAME", "Same", "same"}},
        {"leading zeros compare as the number, then by code point",
         {{"file01", 2}, {"file1", 2}, {"file001", 2}}, {"file001", "file01", "file1"}},
    };
    for (const Case &c : cases) {
        auto folder = folderOf(c.input);
        folder->sortImmediateChildren();
        EXPECT_THAT(namesOf(folder), ElementsAreArray(qstrings(c.expected))) << c.what;
    }
}

// Long runs of equal sizes go through cached sort keys; the order must be the
// same as comparing names directly, and still stable.
TEST(Ordering, LongTieRunsAreStableAndNumeric)
{
    std::vector<Entry> entries;
    // Owns the text that entries points into. It is filled completely before any c_str() is taken,
    // because growth of the vector may move the strings and leave earlier pointers dangling.
    std::vector<std::string> storage;
    // Counts down so that the input is the reverse of the expected order.
    for (int i = 40; i >= 1; --i)
        storage.push_back("item" + std::to_string(i));
    // Both spellings come in after item7 but must end up before it, since capitals have lower code
    // points than small letters.
    storage.push_back("Item7");
    storage.push_back("ITEM7");
    for (const auto &s : storage)
        entries.push_back({s.c_str(), 10});
    // The only size above 10, so it must come first. The total is 40 + 2 + 1 = 43 children.
    entries.push_back({"big", 11});

    auto folder = folderOf(entries);
    folder->sortImmediateChildren();
    const std::vector<QString> names = namesOf(folder);
    // Stops the test on a wrong count, because names[0] is read next.
    ASSERT_EQ(names.size(), 43u);
    EXPECT_EQ(names[0], "big");
    // item1..item40 ascending by value, with the three spellings of item7
    // together in code point order.
    std::vector<QString> expected{"big"};
    for (int i = 1; i <= 40; ++i) {
        if (i == 7) {
            expected.push_back("ITEM7");
            expected.push_back("Item7");
        }
        expected.push_back(QString("item%1").arg(i));
    }
    EXPECT_THAT(names, ElementsAreArray(expected));
}

TEST(Ordering, SortingTwiceChangesNothing)
{
    // Only c has size 3 and leads; the other four tie, so letters group first and the capital
    // precedes the small one in each pair.
    auto folder = folderOf({{"b", 1}, {"B", 1}, {"a", 1}, {"c", 3}, {"A", 1}});
    folder->sortImmediateChildren();
    const auto once = namesOf(folder);
    folder->sortImmediateChildren();
    EXPECT_EQ(namesOf(folder), once);
    EXPECT_THAT(once, ElementsAreArray(qstrings({"c", "A", "a", "B", "b"})));
}

TEST(Ordering, SortChildrenSortsEveryLevel)
{
    // Sizes are set by hand, and every level starts out of order, so a level the sort skipped
    // would fail its check.
    auto root = FileNode::create("r", "/", true, 0, std::nullopt, std::nullopt, std::nullopt, {});
    auto sub = FileNode::create("sub", "/sub", true, 5, std::nullopt, std::nullopt, std::nullopt, {});
    auto subsub = FileNode::create("deeper", "/sub/deeper", true, 3, std::nullopt, std::nullopt,
                                   std::nullopt, {});
    auto leaf = [](const char *name, int64_t size) {
        return FileNode::create(name, name, false, size, std::nullopt, std::nullopt, std::nullopt, {});
    };
    subsub->setChildren({leaf("x2", 1), leaf("x10", 1), leaf("x1", 2)});
    sub->setChildren({leaf("s", 2), subsub});
    root->setChildren({leaf("tiny", 1), sub, leaf("huge", 9)});
    root->sortChildren();
    EXPECT_THAT(namesOf(root), ElementsAreArray(qstrings({"huge", "sub", "tiny"})));
    EXPECT_THAT(namesOf(sub), ElementsAreArray(qstrings({"deeper", "s"})));
    EXPECT_THAT(namesOf(subsub), ElementsAreArray(qstrings({"x1", "x2", "x10"})));
}

// Names are collated in the current default locale, and a collator made
// earlier on this thread follows a change of it.
TEST(Ordering, FollowsTheCurrentLocale)
{
    LocaleGuard guard;
    // Equal sizes leave the decision to the names.
    auto folder = folderOf({{"zebra", 1}, {"äpple", 1}});
    folder->sortImmediateChildren();
    EXPECT_THAT(namesOf(folder), ElementsAreArray(qstrings({"äpple", "zebra"})));

    // The Swedish alphabet places ä after z, so the same two names must swap.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    folder->sortImmediateChildren();
    EXPECT_THAT(namesOf(folder), ElementsAreArray(qstrings({"zebra", "äpple"})));
}

TEST(NameCollation, CompareTable)
{
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"file9", "file10", -1}, {"alpha", "Beta", -1}, {"Alpha", "alpha", -1}, {"alpha", "Alpha", 1},
        {"a", "a", 0},           {"b", "a", 1},         {"10", "9", 1},        {"file07", "file7", -1},
    };
    for (const Case &c : cases) {
        // Only the sign counts, so the result is reduced to -1, 0 or 1: for r = -5 this gives 0 -
        // 1 = -1.
        const int r = NameCollation::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // The tie-break is by code point: U+FFFD before U+1F4A6, though its UTF-16
    // code unit is the larger of the two first ones.
    const QString replacement = QString::fromUtf8("x\xEF\xBF\xBD");
    // In UTF-16 this character starts with the surrogate D83D, which is below FFFD, so comparing
    // code units would give the opposite order.
    const QString emoji = QString::fromUtf8("x\xF0\x9F\x92\xA6");
    EXPECT_LT(NameCollation::compareCodePoints(replacement, emoji), 0);
    EXPECT_GT(NameCollation::compareCodePoints(emoji, replacement), 0);
    // A string that is a prefix of another sorts before it.
    EXPECT_LT(NameCollation::compareCodePoints(u"ab", u"abc"), 0);
    EXPECT_EQ(NameCollation::compareCodePoints(u"abc", u"abc"), 0);
}
