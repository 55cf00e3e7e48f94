#include "rclone/DropboxAdapter.h"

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
    // Links into Dropbox's web app are built by the web-link builders; until
    // they exist an item has no link.
    Q_UNUSED(node);
    return std::nullopt;
}

} // namespace mt
