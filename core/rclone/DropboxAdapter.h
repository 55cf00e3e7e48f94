// The provider of a Dropbox remote: reports the type "dropbox" whatever the
// remote is called.
//
//   auto p = std::make_shared<mt::DropboxAdapter>(QStringLiteral("work"), QStringLiteral("Dropbox (work)"));
//   p->rcloneType();   // "dropbox"
#pragma once

#include "rclone/RcloneAdapter.h"

namespace mt {

class DropboxAdapter : public RcloneAdapter {
public:
    DropboxAdapter(QString remoteName, QString displayName);

    QString rcloneType() const override;
    std::optional<QUrl> webURL(const FileNode &node) const override;
};

} // namespace mt
