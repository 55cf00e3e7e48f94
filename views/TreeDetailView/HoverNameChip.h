// The floating chip a browser column shows under a row whose name is cut off,
// with the full name over up to eight lines.
//
//   if (mt::HoverNameChip::nameIsTruncated(listWidth, sizeColumnWidth, nameWidth)) ...
#pragma once

#include <QtGlobal>

namespace mt {

class HoverNameChip {
public:
    // Narrower lists never show a chip.
    static constexpr qreal kMinListWidth = 72;

    // Whether a row shows its name cut off: the list (or 260 before it was
    // measured) is at least 72 wide and the name does not fit the width the
    // row leaves for it.
    static bool nameIsTruncated(qreal listUniformWidth, qreal sizeColumnWidth, qreal nameWidth);
    // The width a row leaves for its name, as the chip sees it.
    static qreal availableNameWidth(qreal listUniformWidth, qreal sizeColumnWidth);
};

} // namespace mt
