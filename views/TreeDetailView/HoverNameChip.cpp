#include "TreeDetailView/HoverNameChip.h"

#include "TreeDetailView/ColumnRow.h"

namespace mt {

qreal HoverNameChip::availableNameWidth(qreal listUniformWidth, qreal sizeColumnWidth)
{
    return ColumnRow::rowUniformWidth(listUniformWidth) - (sizeColumnWidth + 48 + 4 + 12);
}

bool HoverNameChip::nameIsTruncated(qreal listUniformWidth, qreal sizeColumnWidth, qreal nameWidth)
{
    if (ColumnRow::rowUniformWidth(listUniformWidth) < kMinListWidth)
        return false;
    const qreal available = availableNameWidth(listUniformWidth, sizeColumnWidth);
    return available <= 1 || nameWidth > available;
}

} // namespace mt
