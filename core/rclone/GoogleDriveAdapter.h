// The provider of a Google Drive remote: reports the type "drive" and lists
// without "Shared with me" and shortcuts, counting sizes as quota use.
//
//   mt::GoogleDriveAdapter p(QStringLiteral("gdrive"), QStringLiteral("Google Drive (gdrive)"));
//   p.extraLsjsonFlags();   // --exclude, "Shared with me/**", --drive-skip-shortcuts, --drive-size-as-quota
#pragma once

#include "rclone/RcloneAdapter.h"

namespace mt {

class GoogleDriveAdapter : public RcloneAdapter {
public:
    GoogleDriveAdapter(QString remoteName, QString displayName);

    QString rcloneType() const override;
    QStringList extraLsjsonFlags() const override;
    std::optional<QUrl> webURL(const FileNode &node) const override;
};

} // namespace mt
