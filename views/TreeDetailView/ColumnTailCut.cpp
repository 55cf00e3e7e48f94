/*
 * Decides in cut() how many leading items a column shows, and finds its longest size text on the
 * way. The other functions turn that split into visible counts, hidden bytes and reveal counts,
 * and share no state. They expect the items largest first, and the same list that the split was
 * worked out from.
 */
#include "TreeDetailView/ColumnTailCut.h"

#include "format/SizeFormatter.h"
#include "platform/SaturatingMath.h"
#include "tree/FileNode.h"

#include <algorithm>
#include <vector>

namespace mt::ColumnTailCut {

namespace {

int decimalDigits(uint64_t value)
{
    // Starts at one so that 0 counts as one digit.
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

int sizeTextLengthBound(int64_t bytes)
{
    constexpr int kBytesSuffix = 6; // " bytes"
    constexpr int kUnitSuffix = 3;  // " KB"
    if (bytes < 1000) {
        // Negates in unsigned arithmetic because the lowest int64 has no positive counterpart in
        // int64.
        const uint64_t magnitude = bytes < 0 ? uint64_t(0) - uint64_t(bytes) : uint64_t(bytes);
        return (bytes < 0 ? 1 : 0) + decimalDigits(magnitude) + kBytesSuffix;
    }
    const int64_t divisor = bytes < 1'000'000 ? 1'000
        : bytes < 1'000'000'000             ? 1'000'000
        : bytes < 1'000'000'000'000         ? 1'000'000'000
                                            : 1'000'000'000'000;
    // Rounding may carry into one more whole digit ("999.96" reads "1000");
    // below 100 one decimal may follow.
    const uint64_t whole = uint64_t(bytes / divisor);
    // For 999,960 bytes whole is 999, so 1000 gives 4 digits, no decimal and the suffix: 7, the
    // length of "1000 KB". For 1,500 bytes it is 1 + 2 + 3 = 6.
    return decimalDigits(whole + 1) + (whole < 100 ? 2 : 0) + kUnitSuffix;
}

Cut cut(std::span<const FileNodePtr> items)
{
    const int64_t n = int64_t(items.size());
    Cut result;

    // One pass over the nodes (each a separate allocation: reading them is
    // what costs); the second pass below reads the copied sizes.
    std::vector<int64_t> sizes(static_cast<size_t>(n));
    // n stands for "not found" in these limits, and std::min() below then ignores it without a
    // special case.
    int64_t firstEmptyFolder = n;
    int64_t firstSmall = n;
    int64_t total = 0;
    int longestLength = -1;
    const SizeFormatter &formatter = sharedSizeFormatter();
    for (int64_t i = 0; i < n; ++i) {
        const FileNode &item = *items[size_t(i)];
        const int64_t size = item.size();
        sizes[size_t(i)] = size;
        if (firstEmptyFolder == n && item.isDirectory() && size == 0)
            firstEmptyFolder = i;
        if (firstSmall == n && size < kSmallItemBytes)
            firstSmall = i;
        total = saturatingAdd(total, size);
        // Strictly greater, here and below, so the first of equally long texts keeps its place.
        // Starting from -1 gets the first item formatted in any case.
        if (sizeTextLengthBound(size) > longestLength) {
            const int length = int(formatter.string(size).size());
            if (length > longestLength) {
                longestLength = length;
                result.longestSizeText = qsizetype(i);
            }
        }
    }

    // The fewest leading items that hold 99 % of the bytes (at least one).
    int64_t bulk = n;
    // Without a positive total there is no share to reach, and bulk stays n. Sizes of 600,000,
    // 390,000 and 10,000 give a target of 990,000, reached after two items, so bulk is 2.
    if (total >= 1) {
        const auto target = int64_t(double(total) * 0.99);
        int64_t running = 0;
        for (int64_t i = 0; i < n; ++i) {
            running = saturatingAdd(running, sizes[size_t(i)]);
            if (running >= target) {
                bulk = i + 1;
                break;
            }
        }
    }

    const int64_t split = std::min({firstEmptyFolder, firstSmall, bulk, kMaxVisibleRows});
    const int64_t hidden = n - split;
    // A handful of small items is not worth a row of its own; an empty folder
    // is, since its size says nothing about what it holds.
    const int64_t leastHidden = firstEmptyFolder == n ? 20 : 1;
    result.split = hidden >= leastHidden ? split : kNoSplit;
    return result;
}

int64_t splitIndex(std::span<const FileNodePtr> items)
{
    return cut(items).split;
}

int64_t visibleCount(int64_t itemCount, int64_t split)
{
    // kNoSplit is the largest int64, so it yields the full item count.
    return std::min(split, itemCount);
}

int64_t hiddenBytes(std::span<const FileNodePtr> items, int64_t split, int64_t revealed)
{
    const int64_t n = int64_t(items.size());
    const int64_t firstHidden = visibleCount(n, split);
    // Comparing before adding keeps a huge revealed count from overflowing. Of 250 items split at
    // 100, revealing 100 starts the sum at 200; revealing 150 or more leaves nothing to add.
    const int64_t from = revealed >= n - firstHidden ? n : firstHidden + std::max<int64_t>(revealed, 0);
    int64_t bytes = 0;
    for (int64_t i = from; i < n; ++i)
        bytes = saturatingAdd(bytes, items[size_t(i)]->size());
    return bytes;
}

int64_t revealedCountShowing(int64_t j)
{
    // Integer division drops the remainder: offsets 0 to 99 give 100, and offset 100 gives 200.
    return (j + kRevealBatch) / kRevealBatch * kRevealBatch;
}

int64_t revealedCountAfterRecompute(std::span<const FileNodePtr> items, int64_t split, const FileNode *selected)
{
    if (split == kNoSplit || !selected)
        return 0;
    const int64_t n = int64_t(items.size());
    for (int64_t i = visibleCount(n, split); i < n; ++i) {
        // Matched by address. A selection in front of the tail is not met here and needs no
        // reveal.
        if (items[size_t(i)].get() == selected)
            return revealedCountShowing(i - visibleCount(n, split));
    }
    return 0;
}

QString itemsKey(std::span<const FileNodePtr> items)
{
    QString key = QString::number(qsizetype(items.size())) + QLatin1Char('-');
    if (!items.empty())
        key += items.front()->id().toString(QUuid::WithoutBraces).toUpper();
    return key;
}

qsizetype longestSizeTextIndex(std::span<const FileNodePtr> items)
{
    return cut(items).longestSizeText;
}

} // namespace mt::ColumnTailCut
