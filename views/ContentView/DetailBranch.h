// Which view the detail area shows for a pane state, and the key that keeps a
// shown view's identity: views of the same key receive new inputs, a new key
// makes a new view. A finished tree's key names its root, so another tree
// never reuses the browser of the previous one.
//
//   mt::DetailBranch b = mt::DetailBranch::of(vm->state());
//   b.kind == mt::DetailBranch::Kind::LiveScan;   // scanning with a growing tree
//   slot->ensure(b.key, ...);
#pragma once

#include "viewmodel/PaneState.h"

#include <QString>

namespace mt {

struct DetailBranch {
    enum class Kind { Idle, CheckingConfig, LoadingCache, NeedsSetup, Scanning, LiveScan, Done, Error };

    Kind kind;
    QString key;

    static DetailBranch of(const PaneState &state);
    // The key of the tree browser inside the live and the finished branches.
    static QString treeKey(const FileNodePtr &root);
};

} // namespace mt
