// The order of the entries of one folder as the scanner lists them: the name
// order of NameCollation (current locale, case ignored, digit runs by value,
// names that collate the same by code point), so the order never depends on the
// order the folder gave them.
//
//   std::vector<uint32_t> order = {0, 1, 2};
//   LocalNameOrder::stableSortByName(names, order);   // "File1", "file2", "file10"
//
// A scan sorts a million names, and a collator comparison costs about a
// microsecond. Names made only of printable ASCII characters are therefore
// compared by a table taken from the collator itself: the collator ranks each
// printable character once, and digit runs compare by value. The table is used
// only for locales where it reproduces the collator exactly on a set of probe
// names (contractions such as Czech "ch" make a locale fail the probe). The C
// locale's collator compares plainly, case ignored and digits as characters;
// there, the same comparison is made directly. For other locales, and for every
// pair that involves another character, the collator decides.
#pragma once

#include "local/ChunkedWork.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace mt::LocalNameOrder {

// Negative, zero or positive as `a` sorts before, the same as or after `b`;
// always the same sign as NameCollation::compare.
int compare(QStringView a, QStringView b);

// Reorders `order` (indices into `names`) stably by name.
void stableSortByName(const std::vector<QString> &names, std::vector<uint32_t> &order);

// Merges runs of indices into `names`, each already in name order, into one
// run; on equal names the earlier run goes first (so runs sorted stably from
// consecutive parts of a listing merge into a stable sort of the whole). Pairs
// of runs are merged round by round; with a helper runner (see ChunkedWork) the
// pairs of a round are merged on several threads.
std::vector<uint32_t> mergeSortedRuns(const std::vector<QString> &names, std::vector<std::vector<uint32_t>> runs,
                                      const ChunkedWork::HelperRunner &helpers = {}, int helperCount = 0);

// Whether the table serves the current default locale (exposed for tests).
bool asciiTableInUse();

} // namespace mt::LocalNameOrder
