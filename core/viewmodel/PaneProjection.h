// Which node is selected once an account's pane is shown: the rule the view
// model applies each time it projects the active account's pane onto its
// published state.
//
//   FileNodePtr next = mt::PaneProjection::selectionFor(pane, vm.selectedNode());
//
//   pane                         selection afterwards
//   scanning with a live tree    the current one, else the live tree's root
//   scanning without a tree      none
//   done(root, ...)              root, always (a deeper selection is replaced)
//   any other case               none
//
// Pure; any thread.
#pragma once

#include "viewmodel/PaneState.h"

namespace mt::PaneProjection {

FileNodePtr selectionFor(const PaneState &pane, const FileNodePtr &currentSelection);

} // namespace mt::PaneProjection
