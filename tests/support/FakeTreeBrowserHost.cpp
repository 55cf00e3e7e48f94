/*
 * Holds the account, selection and link rule that a test sets, and logs what the tree browser asks
 * of it. The account is a stub provider that knows only its ID and type, and its scan and listing
 * finish at once with nothing.
 */
#include "support/FakeTreeBrowserHost.h"

#include "tree/FileNode.h"

namespace mt::test {

namespace {

// An account that only says who it is; the browser asks nothing else.
class NamedProvider final : public CloudStorageProvider {
public:
    NamedProvider(QString remoteID, QString rcloneType) : m_id(std::move(remoteID)), m_type(std::move(rcloneType)) {}

    QString remoteID() const override { return m_id; }
    QString displayName() const override { return m_id; }
    QCoro::Task<bool> isConfigured(CancellationToken) override { co_return true; }
    QString rcloneType() const override { return m_type; }
    QCoro::Task<FileNodePtr> scan(ScanRequest, CancellationToken) override { co_return FileNodePtr(); }
    QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString, CancellationToken) override { co_return {}; }
    std::optional<QUrl> webURL(const FileNode &) const override { return std::nullopt; }

private:
    QString m_id;
    QString m_type;
};

} // namespace

FakeTreeBrowserHost::FakeTreeBrowserHost(QObject *parent) : TreeBrowserHost(parent) {}

void FakeTreeBrowserHost::setActiveProvider(const QString &remoteID, const QString &rcloneType)
{
    // A new object each time, so the signal goes out even when the ID and type are unchanged.
    m_provider = std::make_shared<NamedProvider>(remoteID, rcloneType);
    emit activeProviderChanged();
}

void FakeTreeBrowserHost::clearActiveProvider()
{
    m_provider.reset();
    emit activeProviderChanged();
}

void FakeTreeBrowserHost::select(FileNodePtr node)
{
    m_selectCalls.push_back(node);
    // Nodes are compared by ID: a second object with the same ID does not replace the held one. A
    // null node skips this test and clears the selection.
    if (m_selected && node && m_selected->id() == node->id())
        return;
    m_selected = std::move(node);
}

std::optional<QUrl> FakeTreeBrowserHost::webURL(const FileNode &node) const
{
    // Counted before the checks, so questions that get no link count too.
    ++m_webURLCalls;
    if (!m_provider || !m_webURL)
        return std::nullopt;
    return m_webURL(node);
}

} // namespace mt::test
