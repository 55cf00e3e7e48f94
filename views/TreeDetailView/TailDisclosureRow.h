// The last row of a column whose small tail is cut off: a chevron, "N smaller
// items" and the bytes still behind it. A click on it shows the next 100.
//
//   mt::TailDisclosureRow::text(1);     // "1 smaller item"
//   mt::TailDisclosureRow::text(250);   // "250 smaller items"
#pragma once

#include <QString>

#include <cstdint>

namespace mt {

class TailDisclosureRow {
public:
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kVerticalPadding = 5;
    static constexpr int kSpacing = 6;
    static constexpr int kMinSpacer = 4;

    // The count in plain digits (no grouping), then " smaller item" or " smaller items".
    static QString text(int64_t count);
};

} // namespace mt
