// A TreeBrowserHost for tree browser tests: the active account and the web
// links are whatever the test sets, and every call is recorded.
//
//   mt::test::FakeTreeBrowserHost host;
//   host.setActiveProvider(QStringLiteral("gdrive"), QStringLiteral("drive"));
//   host.setWebURL([](const mt::FileNode &n) { return QUrl("https://drive.example/" + n.name()); });
//   ColumnListView column(..., &host, ...);
//   EXPECT_THAT(host.selected(), ElementsAre(node));
//
// Main thread only, like the interface.
#pragma once

#include "viewmodel/TreeBrowserHost.h"

#include <functional>
#include <vector>

namespace mt::test {

class FakeTreeBrowserHost : public TreeBrowserHost {
    Q_OBJECT

public:
    using WebURLRule = std::function<std::optional<QUrl>(const FileNode &)>;

    explicit FakeTreeBrowserHost(QObject *parent = nullptr);

    // Makes a provider with this remote ID and rclone type the active account
    // (emits activeProviderChanged).
    void setActiveProvider(const QString &remoteID, const QString &rcloneType);
    // No active account (emits activeProviderChanged).
    void clearActiveProvider();
    // The answer of webURL(); none for every node until set.
    void setWebURL(WebURLRule rule) { m_webURL = std::move(rule); }

    ProviderPtr activeProvider() const override { return m_provider; }
    void select(FileNodePtr node) override;
    std::optional<QUrl> webURL(const FileNode &node) const override;

    // Every node select() was called with, in order (also those it ignored).
    const std::vector<FileNodePtr> &selectCalls() const { return m_selectCalls; }
    // The current selection, as the view model would hold it.
    FileNodePtr selectedNode() const { return m_selected; }
    // How often webURL() was asked.
    int webURLCalls() const { return m_webURLCalls; }

private:
    ProviderPtr m_provider;
    WebURLRule m_webURL;
    std::vector<FileNodePtr> m_selectCalls;
    FileNodePtr m_selected;
    mutable int m_webURLCalls = 0;
};

} // namespace mt::test
