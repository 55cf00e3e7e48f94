/*
 * Branches on local, object storage and every other type to turn an account's root into strings.
 * The result of scanPathForRun feeds rootPathForRun and initialStageText, and an empty path there
 * stands for the whole remote. The cache stem is built from the load's own scan path instead.
 */
#include "viewmodel/ScanRoots.h"

#include "local/LocalScanCacheStem.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"

namespace mt::ScanRoots {

bool isObjectStorageType(QStringView rcloneType)
{
    return rcloneType == u"gcs" || rcloneType == u"s3" || rcloneType == u"azureblob";
}

QString nonLocalCloudScanPath(const QString &rcloneType, const QString &remoteID)
{
    if (rcloneType == u"gcs")
        return GCSScanSettings::storedBucket(remoteID);
    if (rcloneType == u"s3")
        return ObjectStorageScanPrefix::storedS3Bucket(remoteID);
    if (rcloneType == u"azureblob")
        return ObjectStorageScanPrefix::storedAzureContainer(remoteID);
    return {};
}

QString cacheStemForLoad(bool isLocal, QStringView remoteID, QStringView scanPath, QStringView rcloneType)
{
    if (isLocal)
        return LocalScanCacheStem::stem(remoteID, scanPath);
    // An object-storage account without a stored bucket or container falls back to the bare remote
    // ID, as other cloud types do.
    if (scanPath.isEmpty() || !isObjectStorageType(rcloneType))
        return remoteID.toString();
    // Buckets are stored without a leading slash, so one is added to give the stem an absolute
    // path: "media" goes in as "/media".
    return LocalScanCacheStem::stem(remoteID, QString(QLatin1Char('/') + scanPath.toString()));
}

QString scanPathForRun(bool isLocal, QStringView scanPath, QStringView rcloneType)
{
    if (isLocal || isObjectStorageType(rcloneType))
        return scanPath.toString();
    return {};
}

QString rootPathForRun(QStringView runScanPath)
{
    return runScanPath.isEmpty() ? QStringLiteral("/") : runScanPath.toString();
}

QString initialStageText(QStringView remoteID, QStringView runScanPath)
{
    if (runScanPath.isEmpty() || runScanPath == u"/")
        return remoteID.toString() + QStringLiteral(":/");
    return remoteID.toString() + QLatin1Char(':') + runScanPath.toString();
}

} // namespace mt::ScanRoots
