/*
 * Appends a folder name to the user's cache location, returning early when that is empty, since
 * appending would give a path at the root.
 */
#include "platform/CacheDirectory.h"

#include <QStandardPaths>

namespace mt {

QString cacheDirectoryPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Marblethorne");
}

} // namespace mt
