/*
 * Matches the pane's case to choose the selection; the old selection counts only while a live tree
 * grows, and cases without a tree end at null.
 */
#include "viewmodel/PaneProjection.h"

namespace mt::PaneProjection {

FileNodePtr selectionFor(const PaneState &pane, const FileNodePtr &currentSelection)
{
    if (const auto *scanning = std::get_if<PaneScanning>(&pane)) {
        if (!scanning->liveTree)
            return nullptr;
        return currentSelection ? currentSelection : scanning->liveTree;
    }
    if (const auto *done = std::get_if<PaneDone>(&pane))
        return done->root;
    return nullptr;
}

} // namespace mt::PaneProjection
