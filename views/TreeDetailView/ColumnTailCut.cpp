#include "TreeDetailView/ColumnTailCut.h"

#include "format/SizeFormatter.h"
#include "platform/SaturatingMath.h"
#include "tree/FileNode.h"

#include <algorithm>

namespace mt::ColumnTailCut {

int64_t splitIndex(std::span<const FileNodePtr> items)
{
    const int64_t n = int64_t(items.size());

    int64_t firstEmptyFolder = n;
    int64_t firstSmall = n;
    int64_t total = 0;
    for (int64_t i = 0; i < n; ++i) {
        const FileNode &item = *items[size_t(i)];
        if (firstEmptyFolder == n && item.isDirectory() && item.size() == 0)
            firstEmptyFolder = i;
        if (firstSmall == n && item.size() < kSmallItemBytes)
            firstSmall = i;
        total = saturatingAdd(total, item.size());
    }

    // The fewest leading items that hold 99 % of the bytes (at least one).
    int64_t bulk = n;
    if (total >= 1) {
        const auto target = int64_t(double(total) * 0.99);
        int64_t running = 0;
        for (int64_t i = 0; i < n; ++i) {
            running = saturatingAdd(running, items[size_t(i)]->size());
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
    return hidden >= leastHidden ? split : kNoSplit;
}

int64_t visibleCount(int64_t itemCount, int64_t split)
{
    return std::min(split, itemCount);
}

int64_t hiddenBytes(std::span<const FileNodePtr> items, int64_t split, int64_t revealed)
{
    const int64_t n = int64_t(items.size());
    const int64_t firstHidden = visibleCount(n, split);
    const int64_t from = revealed >= n - firstHidden ? n : firstHidden + std::max<int64_t>(revealed, 0);
    int64_t bytes = 0;
    for (int64_t i = from; i < n; ++i)
        bytes = saturatingAdd(bytes, items[size_t(i)]->size());
    return bytes;
}

int64_t revealedCountShowing(int64_t j)
{
    return (j + kRevealBatch) / kRevealBatch * kRevealBatch;
}

int64_t revealedCountAfterRecompute(std::span<const FileNodePtr> items, int64_t split, const FileNode *selected)
{
    if (split == kNoSplit || !selected)
        return 0;
    const int64_t n = int64_t(items.size());
    for (int64_t i = visibleCount(n, split); i < n; ++i) {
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
    qsizetype best = -1;
    qsizetype bestLength = -1;
    const SizeFormatter &formatter = sharedSizeFormatter();
    for (size_t i = 0; i < items.size(); ++i) {
        const qsizetype length = formatter.string(items[i]->size()).size();
        if (length > bestLength) {
            best = qsizetype(i);
            bestLength = length;
        }
    }
    return best;
}

} // namespace mt::ColumnTailCut
