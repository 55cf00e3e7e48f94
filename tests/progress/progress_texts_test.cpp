// What the progress views write: counts with the locale's grouping, the size,
// the stage line of every kind of stage, the collapsed banner's spoken label,
// and the cache badge's coverage rule with its two tooltips.
#include "ContentView/CacheBadge.h"
#include "ContentView/ScanProgressTexts.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mt;

TEST(ScanProgressTexts, CountsAreGroupedSizesFormattedAndTheLabelUsesPlainDigits)
{
    // The fields are the stage, files, folders and bytes. The item count is files plus folders,
    // 1,400,000 + 100,567 = 1,500,567. The visible texts group the digits, and the commas expected
    // here hold only in a locale that groups thousands that way.
    const ScanProgress p{ScanStage::listing(QStringLiteral("photos/2024")), 1'400'000, 100'567, 4'200'000};
    EXPECT_EQ(ScanProgressTexts::items(p), "1,500,567");
    EXPECT_EQ(ScanProgressTexts::filesAndFolders(p), "1,400,000 files · 100,567 folders");
    EXPECT_EQ(ScanProgressTexts::sizeAccounted(p), "4.2 MB");
    EXPECT_EQ(ScanProgressTexts::stripAccessibleLabel(p),
              "Scan progress, 1500567 items, 1400000 files, 100567 folders, 4.2 MB accounted");

    // Smaller counts are still grouped (1400 + 100 gives "1,500"), and 999 stays in whole bytes
    // because sizes step up in thousands.
    const ScanProgress small{ScanStage::complete(), 1400, 100, 999};
    EXPECT_EQ(ScanProgressTexts::items(small), "1,500");
    EXPECT_EQ(ScanProgressTexts::stripAccessibleLabel(small),
              "Scan progress, 1500 items, 1400 files, 100 folders, 999 bytes accounted");
}

TEST(ScanProgressTexts, TheStageLineIsThePathWhateverTheKindAndEmptyOnceComplete)
{
    EXPECT_EQ(ScanProgressTexts::stageLine(ScanStage::listing(QStringLiteral("a/b"))), "a/b");
    EXPECT_EQ(ScanProgressTexts::stageLine(ScanStage::computing(QStringLiteral("/home/x"))), "/home/x");
    EXPECT_EQ(ScanProgressTexts::stageLine(ScanStage::complete()), "");
    // Outside names keep their characters.
    EXPECT_EQ(ScanProgressTexts::stageLine(ScanStage::listing(QStringLiteral("<b>%1</b>"))), "<b>%1</b>");
}

TEST(CacheBadgeRules, TheScanFallsShortBelow85PercentOfAPositiveOccupiedSize)
{
    // The largest int64_t checks that the comparison holds at the end of the range, where an
    // integer form such as accounted * 100 would overflow.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t accounted;
        std::optional<int64_t> occupied;
        bool fallsShort;
    };
    // A missing, zero or negative occupied size gives false whatever was accounted. Otherwise the
    // ratio decides: 849 of 1000 is 0.849 and falls short, 85 of 100 is exactly the limit and does
    // not.
    const Case cases[] = {
        {84, 100, true},
        {85, 100, false},    // 0.85 is not less than 0.85
        {849, 1000, true},
        {1200, 1000, false}, // more than reported
        {0, 1, true},
        {5000, 0, false},    // never divided by
        {5000, -7, false},
        {5000, std::nullopt, false},
        {kMax, kMax, false},
        {kMax / 2, kMax, true},
    };
    for (const Case &c : cases) {
        // The -999 only marks a missing occupied size in the failure trace; no row uses it as a
        // real value, so the two can't be confused.
        SCOPED_TRACE(testing::Message() << c.accounted << " of " << (c.occupied ? *c.occupied : -999));
        EXPECT_EQ(CacheBadge::fallsShort(c.accounted, c.occupied), c.fallsShort);
    }
    EXPECT_EQ(CacheBadge::sizeToolTip(true),
              "Scan accounts for less than 85% of reported occupied size — rescan to refresh.");
    EXPECT_EQ(CacheBadge::sizeToolTip(false), "Scan accounts for most of the reported occupied size.");
    EXPECT_EQ(CacheBadge::sizeText(1'500'000'000, 2'000'000'000), "1.5 GB / 2 GB");
    // A zero occupied size is still written out, although the coverage rule ignores it.
    EXPECT_EQ(CacheBadge::sizeText(999, 0), "999 bytes / 0 bytes");
}

TEST(CacheBadgeRules, TheCachedTextIsTheAgeInWords)
{
    // The reference moment is passed in, so the ages don't depend on the clock: 7200 seconds
    // before it is 2 hours.
    const QDateTime now = QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(CacheBadge::cachedText(now.addSecs(-7200), now), "Cached 2 hours ago");
    EXPECT_EQ(CacheBadge::cachedText(now.addDays(-1), now), "Cached yesterday");
    // An invalid cache date gives an empty text, not an age.
    EXPECT_EQ(CacheBadge::cachedText(QDateTime(), now), "");
}
