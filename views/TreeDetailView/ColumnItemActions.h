// What a user can do with one node of a browser column besides selecting it:
// open it outside the application (its page in the account's web interface,
// or for the local disk the item shown in the file manager) and copy its path
// or size. The column calls openNodeExternally() on a double click and on
// Ctrl+Down, and shows contextMenuItems() as each row's menu.
//
//   mt::ColumnItemActions actions(host, services);
//   actions.openNodeExternally(*node);
//   for (const auto &item : actions.contextMenuItems(*node)) ...   // what the menu offers
//   QMenu *menu = actions.makeContextMenu(node, column);            // the menu itself
//
// Links are checked before anything is handed to the desktop: the local disk
// reveals only local file addresses, and every other account opens only
// http and https pages, so a provider link can never start a program or a
// document. An item without a usable link offers only the two copy entries.
//
// Main thread only. The host and services must outlive the actions.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace mt {

class PlatformServices;
class TreeBrowserHost;

class ColumnItemActions {
public:
    ColumnItemActions(TreeBrowserHost &host, PlatformServices &services);

    // The active account is the local disk (rclone type "local").
    bool activeProviderIsLocalDisk() const;

    // The node's link when it may be handed to the desktop (see above).
    std::optional<QUrl> externalURL(const FileNode &node) const;

    // Shows a local item in the file manager, or opens the item's web page.
    void openNodeExternally(const FileNode &node) const;

    struct MenuItem {
        enum class Kind { OpenExternally, Divider, CopyPath, CopySize };
        Kind kind;
        QString title;  // empty for the divider
        QString symbol; // symbol key; empty for the divider
        friend bool operator==(const MenuItem &, const MenuItem &) = default;
    };
    // The row menu of `node`, in order; the link is asked for now.
    std::vector<MenuItem> contextMenuItems(const FileNode &node) const;
    // Runs one entry of that menu.
    void trigger(MenuItem::Kind kind, const FileNode &node) const;

    // The menu as a widget, owned by `parent` and deleted when it closes. Its
    // entries hold the node, so a tree freed meanwhile leaves nothing dangling.
    QMenu *makeContextMenu(const FileNodePtr &node, QWidget *parent) const;

private:
    TreeBrowserHost &m_host;
    PlatformServices &m_services;
};

} // namespace mt
