/*
 * Fixes the type and the web link for Dropbox remotes; listing, scanning and readiness checks come
 * unchanged from the base class.
 */
#include "rclone/DropboxAdapter.h"

#include "rclone/RemoteWebURL.h"

namespace mt {

DropboxAdapter::DropboxAdapter(QString remoteName, QString displayName)
    : RcloneAdapter(std::move(remoteName), std::move(displayName))
{
}

QString DropboxAdapter::rcloneType() const
{
    return QStringLiteral("dropbox");
}

std::optional<QUrl> DropboxAdapter::webURL(const FileNode &node) const
{
    return RemoteWebURL::dropbox(node);
}

} // namespace mt
