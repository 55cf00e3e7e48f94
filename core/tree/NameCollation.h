// The order of names among children of equal size: the collation of the
// current default locale (QLocale()), case ignored, runs of digits compared by
// value ("file9" before "file10", "alpha" before "Beta"). Names that collate
// the same ("README" and "readme") are ordered by their code points ("README"
// first), so only identical names compare equal: the order of such names never
// depends on the order they came in, and a rescan never swaps them.
//
//   if (mt::NameCollation::compare(a->name(), b->name()) < 0) ...
//
// Each thread has its own collator (a collator must not be shared between
// threads); it is rebuilt when the default locale changes.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class QCollator;

namespace mt::NameCollation {

// The calling thread's collator for the current default locale.
QCollator &collator();

// Negative, zero or positive as `a` sorts before, the same as or after `b`.
int compare(QStringView a, QStringView b);

// The tie-break of compare(): `a` and `b` by Unicode code point (UTF-16 code
// units compared as code points, so a character above U+FFFF sorts after
// U+E000..U+FFFF).
int compareCodePoints(QStringView a, QStringView b);

// Reorders `order` (indices into `names`) stably by name: indices whose names
// are identical keep their relative order. Long runs compare cached sort keys,
// which live only for this call.
void stableSortByName(const std::vector<QString> &names, std::vector<uint32_t> &order);

} // namespace mt::NameCollation
