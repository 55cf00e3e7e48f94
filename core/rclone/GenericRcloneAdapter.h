// The provider of a remote of any other rclone type: reports the type it was
// built with, whatever the remote is called.
//
//   mt::GenericRcloneAdapter p(QStringLiteral("nas"), QStringLiteral("sftp"), QStringLiteral("SFTP (nas)"));
//   p.rcloneType();    // "sftp"
#pragma once

#include "rclone/RcloneAdapter.h"

namespace mt {

class GenericRcloneAdapter : public RcloneAdapter {
public:
    GenericRcloneAdapter(QString remoteName, QString backendType, QString displayName);

    const QString &backendType() const { return m_backendType; }

    QString rcloneType() const override;
    std::optional<QUrl> webURL(const FileNode &node) const override;

private:
    const QString m_backendType;
};

} // namespace mt
