// The column's pure rules, as tables: where the tail is cut and what the
// tail row counts, the symbols by extension, the bar colours, the rounding of
// the two measurements and the name chip's truncation test.
#include "TreeDetailView/ColumnRow.h"
#include "TreeDetailView/ColumnRowLayoutMetrics.h"
#include "TreeDetailView/ColumnTailCut.h"
#include "TreeDetailView/HoverNameChip.h"
#include "TreeDetailView/TailDisclosureRow.h"

#include "ColumnTestTree.h"
#include "format/SizeFormatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using mt::ColumnRow;
using mt::FileNode;
using mt::FileNodePtr;
namespace Cut = mt::ColumnTailCut;

// Size comes first here, the reverse of mt::test::file, so the cases that only care about bytes
// can leave the name at its default.
FileNodePtr file(int64_t size, const QString &name = QStringLiteral("f"))
{
    return mt::test::file(name, size);
}

// A folder of size 0 is a separate input from a file of size 0: in the split table one such folder
// forces a cut, while five empty files do not.
FileNodePtr emptyFolder(const QString &name = QStringLiteral("empty"))
{
    return mt::test::folder(name, 0);
}

// `count` files of `size` bytes appended to `items`.
void add(std::vector<FileNodePtr> &items, int count, int64_t size)
{
    // The name takes the list's current length, so a second call carries on the numbering: two
    // calls of 30 give f0 to f59 with no repeats.
    for (int i = 0; i < count; ++i)
        items.push_back(file(size, QStringLiteral("f%1").arg(items.size())));
}

// One row of the split table. The expected split is the index of the first item that goes behind
// the tail row, or kNoSplit when all items stay visible.
struct SplitCase {
    const char *what;
    std::vector<FileNodePtr> items;
    int64_t split;
};

TEST(ColumnTailCut, SplitIndex)
{
    std::vector<SplitCase> cases;
    // The case is built empty and then filled in place, so a fill can mix several sizes and
    // folders. The fill parameter is auto because each lambda has its own type.
    auto make = [&](const char *what, auto fill, int64_t split) {
        SplitCase c{what, {}, split};
        fill(c.items);
        cases.push_back(std::move(c));
    };
    make("empty column", [](auto &) {}, Cut::kNoSplit);
    // Every size here is below 10,000 bytes, so the tail would start at 0, but a tail of 19 is not
    // worth a row. With 20 items the next case does cut.
    make("19 small items hide too few", [](auto &v) { add(v, 19, 9999); }, Cut::kNoSplit);
    make("20 small items all go behind the row", [](auto &v) { add(v, 20, 9999); }, 0);
    // 10,000 bytes is no longer small, and 99 % of the 1,500,000 bytes is only reached at item
    // 149, so the limit of 100 rows decides and 50 items are hidden.
    make("150 large items: at most 100 rows", [](auto &v) { add(v, 150, 10000); }, 100);
    // The row limit would cut at 100 and leave 10 items behind it, fewer than the 20 a cut needs,
    // so all 110 rows stay.
    make("110 large items hide only 10", [](auto &v) { add(v, 110, 10000); }, Cut::kNoSplit);
    // The total is 100,600,000 bytes and 99 % of it is 99,594,000. The first item passes that
    // alone, so the 60 after it form the tail although none of them is under the small size.
    make("one item holds 99 % of the bytes",
         [](auto &v) {
             add(v, 1, 100'000'000);
             add(v, 60, 10'000);
         },
         1);
    make("an empty folder cuts even when it hides one item",
         [](auto &v) {
             add(v, 7, 50'000);
             v.push_back(emptyFolder());
         },
         7);
    // The seven files hold 350,000 of 370,000 bytes, short of the 99 % mark of 366,300, so it is
    // the folder that cuts. The 20,000 byte file after it is hidden too: the split follows list
    // order and does not pick items out by size.
    make("an empty folder before a larger file",
         [](auto &v) {
             add(v, 7, 50'000);
             v.push_back(emptyFolder());
             add(v, 1, 20'000);
         },
         7);
    make("an empty folder first", [](auto &v) {
             v.push_back(emptyFolder());
             add(v, 2, 0);
         },
         0);
    make("25 empty files", [](auto &v) { add(v, 25, 0); }, 0);
    make("5 empty files hide too few", [](auto &v) { add(v, 5, 0); }, Cut::kNoSplit);
    // The first 30 items hold 600,000 of 899,970 bytes, well short of 99 %, and 30 rows are under
    // the row limit. Only the step from 20,000 to 9,999 bytes can put the split at 30.
    make("the first small item starts the tail",
         [](auto &v) {
             add(v, 30, 20'000);
             add(v, 30, 9'999);
         },
         30);
    // Adding three maximum values would overflow a signed integer, which is undefined behaviour.
    // With the sum held at the maximum, the first item alone already reaches the share, so the
    // split is 1.
    make("sizes past the limits of int64 saturate",
         [](auto &v) {
             add(v, 3, std::numeric_limits<int64_t>::max());
             add(v, 40, 10'000);
         },
         1);

    for (const SplitCase &c : cases)
        EXPECT_EQ(Cut::splitIndex(c.items), c.split) << c.what;
}

TEST(ColumnTailCut, RevealStepsAndHiddenBytes)
{
    // The argument is a zero-based position within the tail, and the result is the smallest
    // multiple of 100 that includes it. Position 99 is the 100th item and fits the first batch,
    // while position 100 needs a second.
    for (auto [j, revealed] : std::vector<std::pair<int64_t, int64_t>>{{0, 100}, {99, 100}, {100, 200}, {250, 300}})
        EXPECT_EQ(Cut::revealedCountShowing(j), revealed) << j;

    std::vector<FileNodePtr> items;
    add(items, 1, 100'000'000);
    add(items, 60, 10'000);
    ASSERT_EQ(Cut::splitIndex(items), 1);
    // The arguments after the items are the split and the number of tail items already revealed.
    // All 60 tail items are hidden at first, 60 * 10,000 bytes; with 50 revealed, 10 remain.
    EXPECT_EQ(Cut::hiddenBytes(items, 1, 0), 600'000);
    EXPECT_EQ(Cut::hiddenBytes(items, 1, 50), 100'000);
    EXPECT_EQ(Cut::hiddenBytes(items, 1, 60), 0);
    // Batches are 100 items, so the revealed count can exceed the 60 items in the tail. The sum
    // must then be 0 and not read past the end of the list.
    EXPECT_EQ(Cut::hiddenBytes(items, 1, 100), 0);
    EXPECT_EQ(Cut::hiddenBytes(items, Cut::kNoSplit, 0), 0);

    // A selection in the tail is revealed by whole batches; one outside it
    // (or no cut at all) reveals nothing.
    std::vector<FileNodePtr> many;
    add(many, 400, 5'000);
    ASSERT_EQ(Cut::splitIndex(many), 0);
    EXPECT_EQ(Cut::revealedCountAfterRecompute(many, 0, many[250].get()), 300);
    EXPECT_EQ(Cut::revealedCountAfterRecompute(many, 0, many[0].get()), 100);
    EXPECT_EQ(Cut::revealedCountAfterRecompute(many, 0, many[399].get()), 400);
    // The node has no place in the list, so nothing is revealed. The temporary lives until the end
    // of the full expression, which keeps the raw pointer valid during the call.
    EXPECT_EQ(Cut::revealedCountAfterRecompute(many, 0, file(1).get()), 0);
    EXPECT_EQ(Cut::revealedCountAfterRecompute(many, 0, nullptr), 0);
    EXPECT_EQ(Cut::revealedCountAfterRecompute(items, 1, items[0].get()), 0);
    EXPECT_EQ(Cut::revealedCountAfterRecompute(many, Cut::kNoSplit, many[250].get()), 0);
    EXPECT_EQ(Cut::visibleCount(400, 0), 0);
    EXPECT_EQ(Cut::visibleCount(19, Cut::kNoSplit), 19);
}

TEST(ColumnTailCut, ItemsKeyAndTheSizeTextToMeasure)
{
    EXPECT_EQ(Cut::itemsKey({}), QStringLiteral("0-"));
    std::vector<FileNodePtr> items{file(5), file(3)};
    const QString key = Cut::itemsKey(items);
    // The key is the item count, a dash and the first item's id in upper case without braces. The
    // second item's id does not appear, so a change below the first row that keeps the count
    // leaves the key as it was.
    EXPECT_EQ(key, QStringLiteral("2-") + items[0]->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(key.size(), 2 + 36);
    items[1]->setSize(1);
    EXPECT_EQ(Cut::itemsKey(items), key) << "sizes do not enter the key";
    // Swapping puts another id first, so the key changes although the count is still 2.
    std::swap(items[0], items[1]);
    EXPECT_NE(Cut::itemsKey(items), key);

    struct Case {
        std::vector<int64_t> sizes;
        qsizetype index;
    };
    const Case cases[] = {
        {{}, -1},
        {{1'500, 999, 5}, 1},             // "1.5 KB", "999 bytes", "5 bytes"
        {{2'000'000, 1'000'000}, 0},      // "2 MB", "1 MB": the first of equals
        {{150'000, 99'900, 1'000}, 1},    // "150 KB", "99.9 KB", "1 KB"
        {{100, 999, 998}, 0},             // "100 bytes", "999 bytes": equal lengths keep the first
    };
    for (const Case &c : cases) {
        std::vector<FileNodePtr> v;
        for (int64_t size : c.sizes)
            v.push_back(file(size));
        EXPECT_EQ(Cut::longestSizeTextIndex(v), c.index) << testing::PrintToString(c.sizes);
    }
}

// The bound that spares formatting most sizes must never be below the real
// length, or a longer size text would be missed.
TEST(ColumnTailCut, SizeTextLengthBoundNeverUndercounts)
{
    std::vector<int64_t> sizes{std::numeric_limits<int64_t>::min(), -1'000'000, -999, -5, 0, 1, 9, 10, 999,
                               std::numeric_limits<int64_t>::max()};
    // Both sides of each power of ten from 1,000 to 10^15 are covered, since that is where a size
    // text gains a digit or changes unit.
    for (int64_t unit = 1'000; unit <= 1'000'000'000'000'000; unit *= 10) {
        for (int64_t delta = -60; delta <= 60; ++delta)
            sizes.push_back(unit + delta);
        // Values that round up into another digit or unit ("99.95" reads "100").
        for (int64_t tenth : {9'995, 99'949, 99'950, 99'951, 999'949, 999'950, 999'999, 9'999'999}) {
            int64_t size = 0;
            // Only 9,999,999 at the largest unit, 10^15, exceeds int64; that product is skipped.
            if (!__builtin_mul_overflow(tenth, unit / 1'000, &size))
                sizes.push_back(size);
        }
    }
    // A fixed nonzero seed makes each run test the same sizes. It must not be 0, because the
    // xorshift steps below would then yield 0 forever.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200'000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift is between 1 and 62 bits. At least one bit clears the sign, so the value is
        // never negative, and the varying shift spreads the sizes over small and large magnitudes.
        sizes.push_back(int64_t(state >> (1 + state % 62)));
    }
    for (int64_t size : sizes) {
        const int length = int(mt::formatBytes(size).size());
        ASSERT_GE(Cut::sizeTextLengthBound(size), length) << size << " \"" << mt::formatBytes(size).toStdString() << "\"";
        // Below 1,000, negative sizes included, the bound has to be the exact length, not just an
        // upper limit.
        if (size < 1000) {
            ASSERT_EQ(Cut::sizeTextLengthBound(size), length) << size;
        }
    }
}

TEST(ColumnRow, FileIconsByExtension)
{
    // Case is ignored and only the last extension of the last path component counts, so
    // "archive.zip.part" is a plain doc and "a.b/c" has no extension. A trailing slash is dropped
    // first. A leading dot alone does not start an extension: ".pdf" is a doc, ".hidden.png" a
    // photo.
    const std::pair<const char *, const char *> cases[] = {
        {"X.PDF", "doc.richtext"},     {"a.tar.gz", "archivebox"},  {"README", "doc"},
        {".pdf", "doc"},               {"file.", "doc"},            {"photo.JPeG", "photo"},
        {"a.heic", "photo"},           {"clip.webm", "doc"},        {"b.mkv", "video"},
        {"song.FLAC", "music.note"},   {"x.rar", "archivebox"},     {"y.docx", "doc.text"},
        {"sheet.xlsx", "tablecells"},  {"slides.ppt", "rectangle.on.rectangle"},
        {"..", "doc"},                 {"archive.zip.part", "doc"}, {".hidden.png", "photo"},
        {"a.b/c", "doc"},              {"name.pdf/", "doc.richtext"},
    };
    for (auto [name, symbol] : cases)
        EXPECT_EQ(ColumnRow::fileIcon(QString::fromUtf8(name)), QLatin1String(symbol)) << name;

    // Being a folder wins over the name's extension.
    EXPECT_EQ(ColumnRow::iconSymbol(*emptyFolder(QStringLiteral("report.pdf"))), QStringLiteral("folder.fill"));
    EXPECT_EQ(ColumnRow::iconSymbol(*file(1, QStringLiteral("report.pdf"))), QStringLiteral("doc.richtext"));
}

TEST(ColumnRow, BarTintsWidthsAndMarks)
{
    using T = ColumnRow::BarTint;
    // Both limits are inclusive: 0.5 is already red and 0.2 already orange. Any smaller positive
    // share gets the accent, and zero, negative or NaN gets no bar colour.
    const std::pair<double, T> tints[] = {
        {1.0, T::Red},          {1.7, T::Red},    {0.5, T::Red},     {0.4999, T::Orange},
        {0.2, T::Orange},       {0.1999, T::Accent}, {1e-9, T::Accent}, {0.0, T::None},
        {-0.5, T::None},        {std::nan(""), T::None},
    };
    for (auto [fraction, tint] : tints)
        EXPECT_EQ(ColumnRow::barTint(fraction), tint) << fraction;

    EXPECT_EQ(ColumnRow::barWidth(0.5, 300, 300), 150);
    // 1.7 * 260 would be 442, so the row's own width of 240 caps it.
    EXPECT_EQ(ColumnRow::barWidth(1.7, 260, 240), 240) << "a share above 1 stays inside its row";
    EXPECT_EQ(ColumnRow::barWidth(std::numeric_limits<double>::infinity(), 260, 240), 240);
    EXPECT_EQ(ColumnRow::barWidth(0, 260, 240), 0);
    EXPECT_EQ(ColumnRow::barWidth(-2, 260, 240), 0);

    EXPECT_EQ(ColumnRow::fraction(50, 100), 0.5);
    // The share is not clamped here; barWidth does the limiting. A total of zero or less gives 0
    // and avoids the division.
    EXPECT_EQ(ColumnRow::fraction(150, 100), 1.5);
    EXPECT_EQ(ColumnRow::fraction(50, 0), 0);
    EXPECT_EQ(ColumnRow::fraction(50, -4), 0);
    // A width of 1 or less counts as not yet measured and is replaced by 260.
    EXPECT_EQ(ColumnRow::rowUniformWidth(0), 260);
    EXPECT_EQ(ColumnRow::rowUniformWidth(1), 260);
    EXPECT_EQ(ColumnRow::rowUniformWidth(1.5), 1.5);

    using M = ColumnRow::MarkTint;
    // The first flag decides whether there is a mark at all; the second only chooses between the
    // two visible colours.
    EXPECT_EQ(ColumnRow::markTint(false, false), M::Clear);
    EXPECT_EQ(ColumnRow::markTint(false, true), M::Clear);
    EXPECT_EQ(ColumnRow::markTint(true, false), M::Secondary);
    EXPECT_EQ(ColumnRow::markTint(true, true), M::Accent);
    EXPECT_EQ(ColumnRow::fixedWidth(60), 60 + 59);
}

TEST(ColumnRowLayoutMetrics, RoundingWithAnInjectedMeasure)
{
    namespace M = mt::ColumnRowLayoutMetrics;
    // Both widths round the measurement up to a whole number, and the size column adds 2: 41.2
    // gives 42 for the name and 44 for the column, while 41.0 stays 41 and gives 43.
    const std::pair<qreal, std::pair<qreal, qreal>> cases[] = {
        {41.2, {44, 42}}, {41.0, {43, 41}}, {0.0, {2, 0}}, {0.01, {3, 1}}, {99.999, {102, 100}},
    };
    for (auto [measured, expected] : cases) {
        // The init capture copies the value because C++17 does not let a lambda capture a
        // structured binding by name.
        const auto measure = [measured = measured](const QString &) { return measured; };
        EXPECT_EQ(M::sizeColumnWidth(QStringLiteral("1.5 KB"), measure), expected.first) << measured;
        EXPECT_EQ(M::nameSingleLineWidth(QStringLiteral("name"), measure), expected.second) << measured;
    }
    QString seen;
    M::nameSingleLineWidth(QStringLiteral("a b"), [&](const QString &text) {
        seen = text;
        return 1.0;
    });
    EXPECT_EQ(seen, QStringLiteral("a b"));
}

TEST(HoverNameChip, TruncationTable)
{
    struct Case {
        qreal listWidth, sizeColumn, nameWidth;
        bool truncated;
    };
    // The available width is the list width less the size column and 64, so 300 and 60 leave 176;
    // a name of exactly 176 fits and 177 does not. A list width of 71 reports no truncation
    // however long the name is. Widths 0 and 1 are first replaced by 260, leaving 136. At 125 only
    // 1 is left, which counts as no room, so even a name of width 1 is truncated.
    const Case cases[] = {
        {300, 60, 180, true},   {300, 60, 176, false}, {300, 60, 177, true},
        {71, 0, 5000, false},   {72, 60, 0, true},      // available -52: nothing fits
        {0, 60, 137, true},     {0, 60, 136, false},    // before it is measured: 260
        {1, 60, 136, false},    {126, 60, 2, false},    {125, 60, 1, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mt::HoverNameChip::nameIsTruncated(c.listWidth, c.sizeColumn, c.nameWidth), c.truncated)
            << c.listWidth << " " << c.sizeColumn << " " << c.nameWidth;
    }
    EXPECT_EQ(mt::HoverNameChip::availableNameWidth(300, 60), 176);
}

TEST(TailDisclosureRow, Text)
{
    // Only a count of 1 takes the singular; 0 is plural. Large counts are written without digit
    // grouping.
    EXPECT_EQ(mt::TailDisclosureRow::text(1), QStringLiteral("1 smaller item"));
    EXPECT_EQ(mt::TailDisclosureRow::text(250), QStringLiteral("250 smaller items"));
    EXPECT_EQ(mt::TailDisclosureRow::text(0), QStringLiteral("0 smaller items"));
    EXPECT_EQ(mt::TailDisclosureRow::text(1234567), QStringLiteral("1234567 smaller items"));
}

} // namespace
