/*
 * Carries the backend type as data, so one class serves many services: the base class judges
 * readiness by it, and the web link is chosen by it.
 */
#include "rclone/GenericRcloneAdapter.h"

#include "rclone/RemoteWebURL.h"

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
    return RemoteWebURL::url(m_backendType, node);
}

} // namespace mt
