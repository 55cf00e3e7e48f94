// A provider that does nothing but answer who it is: its rclone type and whether
// it belongs to the rclone class family. Error-message rules branch on exactly
// these two.
#pragma once

#include "provider/CloudStorageProvider.h"

namespace mt::test {

class StandInProvider final : public CloudStorageProvider {
public:
    StandInProvider(QString rcloneType, bool rcloneFamily)
        : m_type(std::move(rcloneType)), m_family(rcloneFamily)
    {
    }

    QString remoteID() const override { return QStringLiteral("standin"); }
    QString displayName() const override { return QStringLiteral("Stand-in"); }
    QCoro::Task<bool> isConfigured(CancellationToken) override { co_return true; }
    QString rcloneType() const override { return m_type; }
    QCoro::Task<FileNodePtr> scan(ScanRequest, CancellationToken) override { co_return FileNodePtr(); }
    QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString, CancellationToken) override { co_return {}; }
    std::optional<QUrl> webURL(const FileNode &) const override { return std::nullopt; }
    bool isRcloneFamily() const override { return m_family; }

private:
    QString m_type;
    bool m_family;
};

} // namespace mt::test
