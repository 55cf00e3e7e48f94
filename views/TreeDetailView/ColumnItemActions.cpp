/*
 * Decides what can be done with a tree node and carries it out through the platform services. Both
 * the menu's first entry and the opening itself go through externalURL(), so they follow the same
 * check. contextMenuItems() describes the menu as plain data, makeContextMenu() turns that into a
 * widget, and a chosen entry comes back through trigger(). The active account is asked for each
 * time, not remembered.
 */
#include "TreeDetailView/ColumnItemActions.h"

#include "kit/Palette.h"
#include "kit/PlatformServices.h"
#include "kit/SymbolIcons.h"
#include "platform/Logging.h"
#include "tree/FileNode.h"
#include "viewmodel/TreeBrowserHost.h"

#include <QMenu>

namespace mt {

ColumnItemActions::ColumnItemActions(TreeBrowserHost &host, PlatformServices &services)
    : m_host(host), m_services(services)
{
}

bool ColumnItemActions::activeProviderIsLocalDisk() const
{
    const ProviderPtr provider = m_host.activeProvider();
    // With no active account the answer is false, so the rules for web links apply.
    return provider && provider->rcloneType() == QLatin1String("local");
}

std::optional<QUrl> ColumnItemActions::externalURL(const FileNode &node) const
{
    std::optional<QUrl> url = m_host.webURL(node);
    if (!url)
        return std::nullopt;
    // A "file" address passes for the local disk and is refused for other accounts; an "https" one
    // the other way round. QUrl keeps schemes in lower case, so "HTTPS" matches too.
    const bool usable = activeProviderIsLocalDisk()
        ? url->isLocalFile()
        : url->isValid() && (url->scheme() == QLatin1String("https") || url->scheme() == QLatin1String("http"));
    if (!usable) {
        // Only the scheme is logged, which keeps the address and its query out of the log.
        // Building a menu for such an item logs it as well.
        qCWarning(lcApp) << "not opening a link of scheme" << url->scheme() << "for an item of the tree browser";
        return std::nullopt;
    }
    return url;
}

void ColumnItemActions::openNodeExternally(const FileNode &node) const
{
    // The link is fetched and checked again here, not carried over from the menu, because the
    // account or link may have changed while the menu was open.
    const std::optional<QUrl> url = externalURL(node);
    if (!url)
        return;
    if (activeProviderIsLocalDisk())
        m_services.revealInFileManager(*url);
    else
        m_services.openUrl(*url);
}

std::vector<ColumnItemActions::MenuItem> ColumnItemActions::contextMenuItems(const FileNode &node) const
{
    using Kind = MenuItem::Kind;
    std::vector<MenuItem> items;
    if (externalURL(node)) {
        if (activeProviderIsLocalDisk())
            items.push_back({Kind::OpenExternally, QStringLiteral("Show in File Manager"), QStringLiteral("folder")});
        else
            items.push_back({Kind::OpenExternally, QStringLiteral("Open in Browser"), QStringLiteral("safari")});
        // Added only together with the entry above it, so the menu does not begin with a
        // separator.
        items.push_back({Kind::Divider, {}, {}});
    }
    items.push_back({Kind::CopyPath, QStringLiteral("Copy Path"), QStringLiteral("doc.on.clipboard")});
    items.push_back({Kind::CopySize, QStringLiteral("Copy Size"), QStringLiteral("number")});
    return items;
}

void ColumnItemActions::trigger(MenuItem::Kind kind, const FileNode &node) const
{
    switch (kind) {
    case MenuItem::Kind::OpenExternally: openNodeExternally(node); return;
    case MenuItem::Kind::CopyPath: m_services.copyToClipboard(node.path()); return;
    case MenuItem::Kind::CopySize: m_services.copyToClipboard(node.formattedSize()); return;
    // A divider has no action, and makeContextMenu() does not connect one; the case completes the
    // switch.
    case MenuItem::Kind::Divider: return;
    }
}

// The node must not be null, as it is dereferenced at once to build the items. The menu is
// returned without being shown.
QMenu *ColumnItemActions::makeContextMenu(const FileNodePtr &node, QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    // Callers must not use the menu after it closes. One that is never shown is not closed either,
    // and stays until its parent is deleted.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor tint = Palette::primary(menu->palette());
    for (const MenuItem &item : contextMenuItems(*node)) {
        if (item.kind == MenuItem::Kind::Divider) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(SymbolIcons::icon(item.symbol, tint), item.title);
        // The actions object belongs to the column that owns the menu, so it
        // lives as long as the menu's entries can fire.
        QObject::connect(action, &QAction::triggered, menu,
                         [this, kind = item.kind, node] { trigger(kind, *node); });
    }
    return menu;
}

} // namespace mt
