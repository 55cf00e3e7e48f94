// The per-account settings a removed account leaves in the user defaults:
// its chosen local scan root, and by its rclone type the bucket or container
// it was scanned from. Nothing of another account, nor of another type, is
// touched ("s3" clears the S3 bucket only, "local" the scan root only).
//
//   mt::AccountSettingsCleanup::forget(settings, QStringLiteral("r2"), QStringLiteral("s3"));
#pragma once

#include <QString>

namespace mt {

class UserDefaults;

namespace AccountSettingsCleanup {

// The key of the chosen local scan root of `remoteID`.
QString localScanPathKey(const QString &remoteID);

void forget(UserDefaults &settings, const QString &remoteID, const QString &rcloneType);

} // namespace AccountSettingsCleanup
} // namespace mt
