#include "rclone/GoogleDriveAdapter.h"

#include "rclone/RemoteWebURL.h"

namespace mt {

GoogleDriveAdapter::GoogleDriveAdapter(QString remoteName, QString displayName)
    : RcloneAdapter(std::move(remoteName), std::move(displayName))
{
}

QString GoogleDriveAdapter::rcloneType() const
{
    return QStringLiteral("drive");
}

QStringList GoogleDriveAdapter::extraLsjsonFlags() const
{
    // Items shared with the user belong to other accounts' quotas, and
    // shortcuts would count their targets twice.
    return {QStringLiteral("--exclude"), QStringLiteral("Shared with me/**"),
            QStringLiteral("--drive-skip-shortcuts"), QStringLiteral("--drive-size-as-quota")};
}

std::optional<QUrl> GoogleDriveAdapter::webURL(const FileNode &node) const
{
    return RemoteWebURL::googleDrive(node);
}

} // namespace mt
