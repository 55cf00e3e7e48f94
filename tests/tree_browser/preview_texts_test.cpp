// What the preview pane says about a file, a folder and a node without a date
// or kind, and its largest items.
#include "../tree_view/ColumnTestTree.h"

#include "TreeDetailView/PreviewPanelTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace mt;
using Fact = PreviewPanelTexts::Fact;
using ::testing::ElementsAre;

// Builds nodes in memory, passes each with a locale to PreviewPanelTexts::of() and compares the
// strings and lists it returns. The locale is an argument, so the expected texts do not depend on
// the settings of the machine that runs the tests.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

TEST(PreviewPanelTexts, AFileWithKindAndDate)
{
    // Noon keeps the printed day at 17 even if the time were shifted by a few hours.
    const QDateTime modified(QDate(2026, 12, 17), QTime(12, 0), Qt::LocalTime);
    FileNodePtr pdf = FileNode::create(QStringLiteral("report.pdf"), QStringLiteral("/report.pdf"), false, 1300000,
                                       modified, {}, QStringLiteral("application/pdf"), {});
    const PreviewPanelTexts t = PreviewPanelTexts::of(*pdf, kUS);
    EXPECT_EQ(t.symbol, "doc.fill");
    EXPECT_FALSE(t.isDirectory);
    EXPECT_EQ(t.name, "report.pdf");
    // Units are decimal: 1,300,000 bytes are 1.3 MB. ElementsAre also fixes the order of the
    // facts.
    EXPECT_THAT(t.facts, ElementsAre(Fact{"Size", "1.3 MB"}, Fact{"Kind", "PDF"}, Fact{"Modified", "Dec 17, 2026"}));
    EXPECT_TRUE(t.largest.empty());
}

TEST(PreviewPanelTexts, ANodeWithoutKindOrDateShowsOnlyItsSize)
{
    const PreviewPanelTexts t = PreviewPanelTexts::of(*mt::test::file(QStringLiteral("blob"), 10), kUS);
    // The exact match proves that a missing kind or date leaves no row behind, not even an empty
    // one.
    EXPECT_THAT(t.facts, ElementsAre(Fact{"Size", "10 bytes"}));
}

TEST(PreviewPanelTexts, FoldersCountTheirItemsAndListTheFiveLargest)
{
    const PreviewPanelTexts empty = PreviewPanelTexts::of(*mt::test::folder(QStringLiteral("Empty"), 0), kUS);
    EXPECT_EQ(empty.symbol, "folder.fill");
    EXPECT_THAT(empty.facts, ElementsAre(Fact{"Size", "0 bytes"}, Fact{"Items", "0"}));
    EXPECT_TRUE(empty.largest.empty());

    FileNodePtr three = mt::test::folder(QStringLiteral("Three"), 6000, mt::test::files({{"a", 3000}, {"b", 2000}, {"c", 1000}}));
    const PreviewPanelTexts t3 = PreviewPanelTexts::of(*three, kUS);
    ASSERT_EQ(t3.largest.size(), 3u);
    EXPECT_EQ(t3.largest[0].name, "a");
    EXPECT_EQ(t3.largest[0].size, "3 KB");
    // The entry holds the child's own node, not a copy, so it can be traced back to the tree.
    EXPECT_EQ(t3.largest[0].node, three->children()[0]);

    std::vector<FileNodePtr> forty;
    // Children go in largest first, from 40,000 down to 1,000 bytes, which add up to the folder's
    // 820,000.
    for (int i = 40; i > 0; --i)
        forty.push_back(mt::test::file(QStringLiteral("f%1").arg(i), i * 1000));
    const PreviewPanelTexts t40 = PreviewPanelTexts::of(*mt::test::folder(QStringLiteral("Forty"), 820000, forty), kUS);
    EXPECT_THAT(t40.facts, ElementsAre(Fact{"Size", "820 KB"}, Fact{"Items", "40"}));
    std::vector<QString> names;
    for (const auto &item : t40.largest)
        names.push_back(item.name);
    EXPECT_THAT(names, ElementsAre("f40", "f39", "f38", "f37", "f36"));
}

TEST(PreviewPanelTexts, AbbreviatedDatesFollowTheLocale)
{
    const QDate d(2026, 12, 17);
    EXPECT_EQ(PreviewPanelTexts::abbreviatedDate(d, kUS), "Dec 17, 2026");
    const QString german = PreviewPanelTexts::abbreviatedDate(d, QLocale(QLocale::German, QLocale::Germany));
    // Only the ends are compared, because the month's spelling between them comes from Qt's locale
    // data. The date is a Thursday, so a long format would show the weekday.
    EXPECT_TRUE(german.startsWith("17.") && german.endsWith("2026") && !german.contains("Donnerstag")) << german.toStdString();
    EXPECT_FALSE(PreviewPanelTexts::abbreviatedDate(d, QLocale::c()).contains("Thursday"));
}

} // namespace
