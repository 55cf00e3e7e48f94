// Makes the column browser the window shows over a tree: a finished one, or
// the growing tree of a running scan. The window makes a new one for every
// other root and between the live and the finished tree, so a browser never
// shows columns of a previous tree.
//
//   QWidget *browser = mt::createTreeDetailView(vm, services, done->root, parent);
#pragma once

#include "provider/CloudStorageProvider.h"

class QWidget;

namespace mt {

class PlatformServices;
class TreeBrowserHost;

// A TreeDetailView over `root` (an empty widget without a root).
QWidget *createTreeDetailView(TreeBrowserHost *host, PlatformServices *services, FileNodePtr root,
                              QWidget *parent);

// Hands keyboard focus to a browser createTreeDetailView() made (nothing for
// any other widget): used when it replaces a view that held focus.
void claimTreeKeyboardFocus(QWidget *browser);

} // namespace mt
