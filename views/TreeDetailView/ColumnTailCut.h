// Where a browser column cuts off its long tail of small items, and the
// numbers that go with the cut: which items stay visible, how many hidden ones
// a reveal shows, the bytes still behind the "N smaller items" row, the one
// size text the column measures, and the key that says when all of this is
// worked out again. Pure functions over the column's items (largest first).
//
//   const int64_t split = mt::ColumnTailCut::splitIndex(items);
//   if (split != mt::ColumnTailCut::kNoSplit) {
//       int64_t revealed = mt::ColumnTailCut::revealedCountAfterRecompute(items, split, selected);
//       int64_t behind = mt::ColumnTailCut::hiddenBytes(items, split, revealed);
//   }
//
// The cut: at most 100 rows, never past 99 % of the bytes, the first item below
// 10,000 bytes or the first empty folder; and only when it hides more than 19
// items (or at least one when an empty folder starts the tail).
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QString>

#include <cstdint>
#include <limits>
#include <span>

namespace mt::ColumnTailCut {

// "No tail row": every item is a visible row.
inline constexpr int64_t kNoSplit = std::numeric_limits<int64_t>::max();
// Items shown per click on the tail row, and the granularity of reveals.
inline constexpr int64_t kRevealBatch = 100;
// The size test of the cut: items below this many bytes are "small".
inline constexpr int64_t kSmallItemBytes = 10000;
// The most rows shown before the tail.
inline constexpr int64_t kMaxVisibleRows = 100;

// What a column works out when its items change, in one pass over the nodes.
struct Cut {
    int64_t split = kNoSplit;         // see splitIndex()
    qsizetype longestSizeText = -1;   // see longestSizeTextIndex()
};
Cut cut(std::span<const FileNodePtr> items);

// The index at which the tail is cut, or kNoSplit.
int64_t splitIndex(std::span<const FileNodePtr> items);

// The number of items before the tail: min(split, count).
int64_t visibleCount(int64_t itemCount, int64_t split);

// The sum of sizes of the hidden items after the first `revealed` of them
// (saturating at the limits of int64).
int64_t hiddenBytes(std::span<const FileNodePtr> items, int64_t split, int64_t revealed);

// The revealed count that shows the hidden item at offset `j`: the smallest
// multiple of 100 above j.
int64_t revealedCountShowing(int64_t j);

// What the revealed count becomes when the cut is worked out afresh: enough
// batches to show `selected` when it lies in the tail, else 0.
int64_t revealedCountAfterRecompute(std::span<const FileNodePtr> items, int64_t split, const FileNode *selected);

// The identity of a column's content: "<count>-<first item's upper-case UUID>",
// "0-" when empty. Sizes and the order behind the first item do not enter it.
QString itemsKey(std::span<const FileNodePtr> items);

// The index of the item whose size text has the most characters (the first of
// equals); -1 for no items. Only that text needs measuring for the column.
qsizetype longestSizeTextIndex(std::span<const FileNodePtr> items);

// At least as many characters as the size text of `bytes` has (exact below
// 1000 bytes): sizes whose bound cannot beat the longest text so far are
// never formatted, which spares formatting most of a large column.
int sizeTextLengthBound(int64_t bytes);

} // namespace mt::ColumnTailCut
