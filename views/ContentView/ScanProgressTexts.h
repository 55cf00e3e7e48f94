// The texts the scan progress views make of a progress report: counts in the
// user's number format (with grouping), the size accounted, the path of the
// stage, and the one-line description the collapsed banner gives assistive
// technology (plain digits, no grouping).
//
//   mt::ScanProgressTexts::items(p);              // "1,204"
//   mt::ScanProgressTexts::filesAndFolders(p);    // "1,100 files · 104 folders"
//   mt::ScanProgressTexts::stageLine(p.stage);    // "photos/2024" ("" once complete)
//   mt::ScanProgressTexts::stripAccessibleLabel(p);
//   // "Scan progress, 1204 items, 1100 files, 104 folders, 4.2 MB accounted"
#pragma once

#include "provider/ScanProgress.h"

#include <QString>

#include <cstdint>

namespace mt::ScanProgressTexts {

// A whole number in the user's locale, with its grouping separators.
QString wholeNumber(int64_t value);

QString items(const ScanProgress &progress);
QString filesAndFolders(const ScanProgress &progress);
QString sizeAccounted(const ScanProgress &progress);
// The folder being listed or computed; empty for a finished scan (the kind of
// stage is not shown).
QString stageLine(const ScanStage &stage);
QString stripAccessibleLabel(const ScanProgress &progress);

} // namespace mt::ScanProgressTexts
