/*
 * Builds the tail row's label, using the singular only for exactly one.
 */
#include "TreeDetailView/TailDisclosureRow.h"

namespace mt {

QString TailDisclosureRow::text(int64_t count)
{
    return QString::number(count) + (count == 1 ? QLatin1String(" smaller item") : QLatin1String(" smaller items"));
}

} // namespace mt
