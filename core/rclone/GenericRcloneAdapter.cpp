#include "rclone/GenericRcloneAdapter.h"

namespace mt {

GenericRcloneAdapter::GenericRcloneAdapter(QString remoteName, QString backendType, QString displayName)
    : RcloneAdapter(std::move(remoteName), std::move(displayName)), m_backendType(std::move(backendType))
{
}

QString GenericRcloneAdapter::rcloneType() const
{
    return m_backendType;
}

std::optional<QUrl> GenericRcloneAdapter::webURL(const FileNode &node) const
{
    // Links per backend type come with the web-link builders; until they exist
    // an item has no link.
    Q_UNUSED(node);
    return std::nullopt;
}

} // namespace mt
