// The tree work of the cloud scan: turning one folder's listing into nodes,
// merging them into the folder, keeping sizes and order current along the
// path to the scan root while the walk runs, and the finishing passes (prune
// of what a rescan no longer saw, sizes, order). CloudScanWalk drives it.
//
//   // any thread: nodes for the listing of folder "/Photos" (remote "gdrive:Photos")
//   auto listing = mt::RcloneTreeMerge::prepare(std::move(entries), "/Photos", "Photos", session);
//   // main thread, folder published or not:
//   auto subfolders = mt::RcloneTreeMerge::merge(folder, std::move(listing));
//   mt::RcloneTreeMerge::refreshAggregatedSize(*folder);
//
// Matching (a rescan updates the tree in place): each listed entry replaces
// the child of the same name (exact, case-sensitive) at its position, and the
// n-th entry of a name takes the place of the n-th child of that name, so two
// items that share a name stay two nodes. Names are found through a hash
// index, so a listing of n entries into a folder of m children costs O(n + m).
// A replaced folder that is listed as a folder again keeps the old subtree
// until its own listing comes; an item that changed between file and folder
// starts empty. Children that were not listed stay (with their old scan mark)
// until pruneStaleNodes.
//
// Paths. Node paths: the scan root's path, then "/" and each name, a root of
// exactly "/" counting as empty ("/Photos", "mybucket/Photos"). Remote paths
// (the lsjson target without the "<remote>:" in front) are relative to the
// remote's root: "" for the root, "a/b" below it. On SFTP and FTP "<remote>:/"
// would be the server's file-system root rather than the login folder.
//
// Every walk over a subtree here is iterative.
#pragma once

#include "rclone/RcloneEntry.h"
#include "tree/FileNode.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace mt::RcloneTreeMerge {

// The node path of the child `name` of a folder with node path `parentNodePath`.
QString childNodePath(const QString &parentNodePath, const QString &name);
// The remote path part of a scan root: the scan path without "/" at either end.
QString rootRemotePart(const QString &scanPath);
// The remote path part of the child `name` of a folder with part `parentPart`.
QString childRemotePart(const QString &parentPart, const QString &name);

// A folder to list: its node and paths.
struct Subfolder {
    FileNodePtr node;
    QString nodePath;
    QString remotePart;
};

// One listing turned into new nodes (not yet attached to anything), with the
// plan of which existing child each one replaces.
struct PreparedListing {
    std::vector<FileNodePtr> nodes;  // one per entry, in listing order
    std::vector<QString> names;      // the nodes' names, same order
    std::vector<Subfolder> folders;  // the folder entries, in listing order
    std::vector<FileNodePtr> previous; // the folder's children the plan was made from
    std::vector<qsizetype> matchOf;  // per node: the index in `previous` it replaces, or -1
    std::vector<FileNodePtr> ordered; // the folder's children after the merge, sorted
};

// New nodes for `entries` of the folder with `folderNodePath` and
// `folderRemotePart`: names, node paths, sizes (negative as 0), dates, IDs and
// MIME types from the entries, scan mark `scanMark`, no children; the
// matching against the current children of `folder` (none when null); and
// the folder's children after the merge in sorting order (what
// sortImmediateChildren would make of the merged list). Entries with unusable
// names must have been dropped already.
//
// Runs on the scan task, off the main thread, so that the main thread's part
// of a merge stays short. It only reads `folder`'s child list and their names;
// that is safe while nobody changes that list, which holds for the cloud scan:
// only the scan itself changes a folder's children, and only in merge().
PreparedListing prepare(std::vector<RcloneEntry> entries, const QString &folderNodePath,
                        const QString &folderRemotePart, int scanMark, const FileNode *folder = nullptr);

// Main thread when `folder` is published. Merges the listing into `folder`
// (see above; the plan is made again if the children changed since
// prepare), leaves its children in sorting order, sets the parent links of
// the nodes it attached and returns the folders to walk, in listing order.
// The folder's size is not touched. An empty listing changes nothing. The
// children it replaced stay in `listing.previous`, so the caller can free
// them away from the main thread.
std::vector<Subfolder> merge(const FileNodePtr &folder, PreparedListing &listing);
// The same, freeing the replaced children at once.
inline std::vector<Subfolder> merge(const FileNodePtr &folder, PreparedListing &&listing)
{
    return merge(folder, listing);
}

// The sum of the direct children's sizes, saturating at the int64 limits.
int64_t sumOfChildren(const FileNode &folder);
// Folder: size = sumOfChildren, then rebalanceChildren and sortImmediateChildren.
// A file is left alone. Returns the change of the size.
int64_t refreshAggregatedSize(FileNode &node);
// Folder: size = sumOfChildren; nothing else. Returns the change of the size.
int64_t refreshSize(FileNode &node);

// Moves the child at `index` of `parent` to where a stable sort of the
// children would put it, when all the other children are already in sorting
// order (the state after one child's size changed). `index` is updated to the
// new position. O(log n) comparisons; the children are reassigned only when
// the child moves.
void repositionChild(FileNode &parent, size_t &index);

// Removes, at every level below `node`, the children whose scan mark is not
// `mark` (keeping the others' order). The node's own mark is not looked at.
void pruneStaleNodes(FileNode &node, int mark);
// Scan mark 0 on `node` and every descendant.
void clearScanMarks(FileNode &node);
// Every folder below and including `node`, children before parents: size =
// sum of its children's sizes, then rebalanceChildren. Files keep their sizes.
void propagateSizes(FileNode &node);

} // namespace mt::RcloneTreeMerge
