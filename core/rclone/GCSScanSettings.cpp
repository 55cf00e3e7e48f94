/*
 * Binds the shared scan-root storage to one key prefix, so that reading, writing and clearing a
 * bucket all address the same entry for a remote ID.
 */
#include "rclone/GCSScanSettings.h"

#include "rclone/internal/StoredScanRoot.h"

namespace mt::GCSScanSettings {

QString storedBucket(const QString &remoteID)
{
    return internal::readStoredScanRoot(QLatin1String(kKeyPrefix), remoteID);
}

void setStoredBucket(const QString &bucket, const QString &remoteID)
{
    internal::writeStoredScanRoot(QLatin1String(kKeyPrefix), remoteID, bucket);
}

void clearStoredBucket(const QString &remoteID)
{
    internal::removeStoredScanRoot(QLatin1String(kKeyPrefix), remoteID);
}

} // namespace mt::GCSScanSettings
