// The text column of snapshots: entries, segments joined from several columns,
// iteration and random access across segments.
#include "cache/CacheTextColumn.h"

#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace mt {
namespace {

// A default-constructed column is valid and empty. Entries keep their boundaries, so a zero-length
// entry still counts towards size and still takes an index.
TEST(CacheTextColumn, HoldsEntriesInOrderIncludingEmptyOnes)
{
    CacheTextColumn c;
    EXPECT_TRUE(c.empty());
    EXPECT_THAT(c, IsEmpty());
    ASSERT_TRUE(c.push_back(u"docs"));
    ASSERT_TRUE(c.push_back(u""));
    ASSERT_TRUE(c.push_back(u"\u00e9t\u00e9 \U0001F600"));
    // A lone low surrogate is not valid UTF-16, and a round trip through UTF-8 would replace it.
    // Getting it back unchanged shows that code units are kept as they are.
    ASSERT_TRUE(c.push_back(QString(QChar(0xDC80))));
    EXPECT_EQ(c.size(), 4u);
    EXPECT_THAT(c, ElementsAre(u"docs"_s, u""_s, u"\u00e9t\u00e9 \U0001F600"_s, QString(QChar(0xDC80))));
    EXPECT_EQ(c[2], u"\u00e9t\u00e9 \U0001F600"_s);
}

TEST(CacheTextColumn, GrowsPastItsReservation)
{
    CacheTextColumn c;
    c.reserve(2);
    // Both reservations are hints and not limits. The loop adds 25 entries of 2 units and 25 of
    // 100000, or 2500050 units, against room asked for 2 entries and 3 units.
    ASSERT_TRUE(c.reserveText(3));
    const QString long_(100000, u'x');
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(c.push_back(i % 2 ? QStringView(long_) : QStringView(u"ab")));
    EXPECT_EQ(c.size(), 50u);
    EXPECT_EQ(c[49], long_);
    EXPECT_EQ(c[48], u"ab"_s);
}

TEST(CacheTextColumn, AppendedColumnsKeepTheirOrderAndCopiesAreDeep)
{
    CacheTextColumn a, b, empty, d;
    a.push_back(u"a0");
    a.push_back(u"a1");
    b.push_back(u"b0");
    d.push_back(u"");
    d.push_back(u"d1");
    CacheTextColumn all;
    all.reserve(10);   // an empty first segment
    all.append(std::move(a));
    all.append(std::move(empty));
    all.append(std::move(b));
    all.append(std::move(d));
    // Reads a moved-from object on purpose: append must leave its source empty, not merely in some
    // valid state.
    EXPECT_EQ(a.size(), 0u);
    EXPECT_THAT(all, ElementsAre(u"a0"_s, u"a1"_s, u"b0"_s, u""_s, u"d1"_s));
    // Indexing has to find the segment by itself, apart from iteration. Index 2 must step over the
    // segments without entries to reach "b0", and index 3 is the empty entry that opens the last
    // column.
    const std::vector<QString> byIndex = {all[0].toString(), all[1].toString(), all[2].toString(),
                                          all[3].toString(), all[4].toString()};
    EXPECT_THAT(byIndex, ElementsAre(u"a0"_s, u"a1"_s, u"b0"_s, u""_s, u"d1"_s));
    all.push_back(u"tail");
    EXPECT_EQ(all[5], u"tail"_s);

    CacheTextColumn copy = all;
    // Drops the source before the copy is read, so storage shared between the two would show up
    // here.
    all = CacheTextColumn();
    EXPECT_THAT(copy, ElementsAre(u"a0"_s, u"a1"_s, u"b0"_s, u""_s, u"d1"_s, u"tail"_s));
}

} // namespace
} // namespace mt
