/*
 * Hands out the column browser as a plain QWidget, so callers need not include its class; the
 * focus call casts back and ignores other widgets.
 */
#include "TreeDetailView/TreeDetailViewFactory.h"

#include "TreeDetailView/TreeDetailView.h"

namespace mt {

QWidget *createTreeDetailView(TreeBrowserHost *host, PlatformServices *services, FileNodePtr root, QWidget *parent)
{
    if (!root || !host || !services)
        return new QWidget(parent);
    return new TreeDetailView(std::move(root), *host, *services, parent);
}

void claimTreeKeyboardFocus(QWidget *browser)
{
    if (auto *b = qobject_cast<TreeDetailView *>(browser))
        b->claimKeyboardFocus();
}

} // namespace mt
