/*
 * Erases the stored scan choices of one account, keyed by its remote ID, with the rclone type
 * choosing which bucket or container store is cleared as well.
 */
#include "viewmodel/AccountSettingsCleanup.h"

#include "platform/UserDefaults.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"

namespace mt::AccountSettingsCleanup {

QString localScanPathKey(const QString &remoteID)
{
    return QStringLiteral("Marblethorne.localScanPath.v1.") + remoteID;
}

void forget(UserDefaults &settings, const QString &remoteID, const QString &rcloneType)
{
    settings.remove(localScanPathKey(remoteID));
    // Exact text match: any other type loses only the scan root removed above.
    if (rcloneType == QLatin1String("gcs"))
        GCSScanSettings::clearStoredBucket(remoteID);
    else if (rcloneType == QLatin1String("s3"))
        ObjectStorageScanPrefix::clearS3Bucket(remoteID);
    else if (rcloneType == QLatin1String("azureblob"))
        ObjectStorageScanPrefix::clearAzureContainer(remoteID);
}

} // namespace mt::AccountSettingsCleanup
