/*
 * Maps a pane state to a view kind and a key by visiting the variant. Only the finished tree's key
 * varies, with its root; the others are constant, so repeated states of one kind keep their view.
 */
#include "ContentView/DetailBranch.h"

#include "tree/FileNode.h"

namespace mt {

QString DetailBranch::treeKey(const FileNodePtr &root)
{
    // The node's identity, not its address: a freed root's address may come
    // back for the next tree.
    return root ? root->id().toString(QUuid::WithoutBraces) : QString();
}

DetailBranch DetailBranch::of(const PaneState &state)
{
    // There is one overload per alternative and no catch-all, so a new alternative without a
    // branch fails to compile.
    struct Visitor {
        DetailBranch operator()(const PaneIdle &) const { return {Kind::Idle, QStringLiteral("idle")}; }
        DetailBranch operator()(const PaneCheckingConfig &) const
        {
            return {Kind::CheckingConfig, QStringLiteral("checkingConfig")};
        }
        DetailBranch operator()(const PaneLoadingCache &) const
        {
            return {Kind::LoadingCache, QStringLiteral("loadingCache")};
        }
        DetailBranch operator()(const PaneNeedsSetup &) const { return {Kind::NeedsSetup, QStringLiteral("needsSetup")}; }
        DetailBranch operator()(const PaneScanning &s) const
        {
            if (s.liveTree)
                return {Kind::LiveScan, QStringLiteral("liveScan")};
            return {Kind::Scanning, QStringLiteral("scanning")};
        }
        DetailBranch operator()(const PaneDone &d) const
        {
            // A null root adds nothing, so finished panes without a root share the key "done:".
            return {Kind::Done, QStringLiteral("done:") + treeKey(d.root)};
        }
        DetailBranch operator()(const PaneError &) const { return {Kind::Error, QStringLiteral("error")}; }
    };
    return std::visit(Visitor{}, state);
}

} // namespace mt
