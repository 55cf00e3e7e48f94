/*
 * Stores S3 buckets and Azure containers through the same helpers, told apart by the key prefix
 * passed along with the remote ID.
 */
#include "rclone/ObjectStorageScanPrefix.h"

#include "rclone/internal/StoredScanRoot.h"

namespace mt::ObjectStorageScanPrefix {

QString storedS3Bucket(const QString &remoteID)
{
    return internal::readStoredScanRoot(QLatin1String(kS3KeyPrefix), remoteID);
}

void setS3Bucket(const QString &bucket, const QString &remoteID)
{
    // The prefix must match the one used to read and clear, or the stored name would be neither
    // found nor removed.
    internal::writeStoredScanRoot(QLatin1String(kS3KeyPrefix), remoteID, bucket);
}

void clearS3Bucket(const QString &remoteID)
{
    internal::removeStoredScanRoot(QLatin1String(kS3KeyPrefix), remoteID);
}

QString storedAzureContainer(const QString &remoteID)
{
    return internal::readStoredScanRoot(QLatin1String(kAzureKeyPrefix), remoteID);
}

void setAzureContainer(const QString &container, const QString &remoteID)
{
    internal::writeStoredScanRoot(QLatin1String(kAzureKeyPrefix), remoteID, container);
}

void clearAzureContainer(const QString &remoteID)
{
    // The S3 bucket stored under the same remote ID stays, as its prefix differs.
    internal::removeStoredScanRoot(QLatin1String(kAzureKeyPrefix), remoteID);
}

} // namespace mt::ObjectStorageScanPrefix
