// What the progress views write: counts with the locale's grouping, the size,
// the stage line of every kind of stage, the collapsed banner's spoken label.
#include "ContentView/ScanProgressTexts.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace mt;

TEST(ScanProgressTexts, CountsAreGroupedSizesFormattedAndTheLabelUsesPlainDigits)
{
    const ScanProgress p{ScanStage::listing(QStringLiteral("photos/2024")), 1'400'000, 100'567, 4'200'000};
    EXPECT_EQ(ScanProgressTexts::items(p), "1,500,567");
    EXPECT_EQ(ScanProgressTexts::filesAndFolders(p), "1,400,000 files · 100,567 folders");
    EXPECT_EQ(ScanProgressTexts::sizeAccounted(p), "4.2 MB");
    EXPECT_EQ(ScanProgressTexts::stripAccessibleLabel(p),
              "Scan progress, 1500567 items, 1400000 files, 100567 folders, 4.2 MB accounted");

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
