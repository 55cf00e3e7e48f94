/*
 * Gathers node changes under one lock and delivers them in batches on the main thread. forTree()
 * gives a tree a number and writes it into its nodes; record() uses a node's number to find the
 * notifier, queues the node there and posts one deliver(), which empties the queue and emits the
 * signal. Destroying the notifier sets the nodes still reachable from its root back to 0.
 */
#include "tree/TreeChangeNotifier.h"

#include "platform/MainThread.h"
#include "tree/FileNode.h"
#include "tree/internal/NodeStorage.h"
#include "tree/internal/TreeRegistry.h"

#include <mutex>

namespace mt {

namespace {

// The one lock covers the map, the pending list of each notifier and the treeId_ and
// pendingChange_ of nodes. The map does not own its notifiers; each removes itself in its
// destructor.
struct Registry {
    std::mutex lock;
    QHash<uint32_t, TreeChangeNotifier *> notifiers;
    uint32_t lastId = 0;
};

Registry &registry()
{
    static auto *r = new Registry; // outlives every node, also at exit
    return *r;
}

} // namespace

// The first call builds the index, so entries must be complete by then; later additions would not
// be found.
uint8_t TreeChange::changesOf(const FileNode *node) const
{
    if (!index_) {
        index_.emplace();
        index_->reserve(qsizetype(entries.size()));
        for (const Entry &e : entries)
            index_->insert(e.node, e.what);
    }
    return index_->value(node, 0);
}

namespace detail {

namespace {

// Removes `node` from the pending changes of the tree it was in. Registry lock held.
void dropPending(Registry &r, FileNode &node, uint8_t &pendingChange, uint32_t treeId)
{
    if (!pendingChange)
        return;
    if (TreeChangeNotifier *n = r.notifiers.value(treeId))
        TreeRegistry::dropPendingOf(*n, node);
    pendingChange = 0;
}

} // namespace

void TreeRegistry::dropPendingOf(TreeChangeNotifier &notifier, FileNode &node)
{
    auto it = notifier.pendingIndex_.find(&node);
    if (it == notifier.pendingIndex_.end())
        return;
    // The slot is emptied, not erased, because pendingIndex_ stores positions: with A, B, C
    // queued, dropping B must leave C at 2.
    notifier.pending_[size_t(*it)] = nullptr;
    notifier.pendingIndex_.erase(it);
}

void TreeRegistry::record(FileNode &node, uint8_t what)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    TreeChangeNotifier *n = r.notifiers.value(node.treeId_);
    if (!n)
        return; // a node left behind by a tree nobody observes any more
    // Nonzero bits mean the node is already queued: Size then Children gives 1, then 3, in one
    // slot. A `what` of 0 would break this, as the next call would queue the node again.
    if (!node.pendingChange_) {
        n->pendingIndex_.insert(&node, qsizetype(n->pending_.size()));
        n->pending_.push_back(&node);
    }
    node.pendingChange_ |= what;
    if (!n->posted_) {
        n->posted_ = true;
        postToMainThread([weak = n->self_] {
            if (auto notifier = weak.lock())
                notifier->deliver();
        });
    }
}

// Has to run before a node's memory goes, since pending_ holds raw pointers that deliver()
// dereferences.
void TreeRegistry::forget(FileNode &node)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    dropPending(r, node, node.pendingChange_, node.treeId_);
}

void TreeRegistry::tagSubtree(FileNode &top, uint32_t id)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    tagLocked(top, id);
}

// The caller holds the registry lock, which is not recursive. An explicit stack keeps deep folders
// from using up the call stack.
void TreeRegistry::tagLocked(FileNode &top, uint32_t id)
{
    Registry &r = registry();
    std::vector<FileNode *> stack{&top};
    while (!stack.empty()) {
        FileNode *node = stack.back();
        stack.pop_back();
        // A node already in the tree brought its whole subtree along when it
        // joined, except at the top of a full publishing walk.
        if (node->treeId_ == id && node != &top)
            continue;
        if (node->treeId_ != id) {
            // Comes before the new number is written, because the old one leads to the notifier
            // that has the node queued.
            dropPending(r, *node, node->pendingChange_, node->treeId_);
            node->treeId_ = id;
        }
        if (!node->family_)
            continue;
        for (const FileNodePtr &child : node->family_->children) {
            // The stack carries raw pointers, so the shared pointer a family needs for its weak
            // link is at hand only here.
            if (child->family_)
                child->family_->learnSelf(child);
            stack.push_back(child.get());
        }
    }
}

void TreeRegistry::untagLocked(FileNode &top, uint32_t id)
{
    std::vector<FileNode *> stack{&top};
    while (!stack.empty()) {
        FileNode *node = stack.back();
        stack.pop_back();
        if (node->treeId_ != id)
            continue; // joined another tree since
        node->treeId_ = 0;
        node->pendingChange_ = 0;
        if (!node->family_)
            continue;
        for (const FileNodePtr &child : node->family_->children)
            stack.push_back(child.get());
    }
}

} // namespace detail

TreeChangeNotifier::TreeChangeNotifier(uint32_t id, const FileNodePtr &root)
    : id_(id)
    , root_(root)
{
}

std::shared_ptr<TreeChangeNotifier> TreeChangeNotifier::forTree(const FileNodePtr &node)
{
    MT_ASSERT_MAIN_THREAD();
    Q_ASSERT_X(node, "TreeChangeNotifier::forTree", "needs a node");
    if (!node)
        return nullptr;
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    if (node->treeId_) {
        if (TreeChangeNotifier *existing = r.notifiers.value(node->treeId_))
            if (auto shared = existing->self_.lock())
                return shared;
    }
    // Numbers count up, so a node still carrying a dead tree's number does not find a newer tree's
    // notifier until the counter wraps.
    uint32_t id = ++r.lastId;
    if (id == 0) // after four billion trees; 0 means "unobserved"
        id = ++r.lastId;
    std::shared_ptr<TreeChangeNotifier> notifier(new TreeChangeNotifier(id, node));
    notifier->self_ = notifier;
    r.notifiers.insert(id, notifier.get());
    detail::TreeRegistry::tagLocked(*node, id);
    return notifier;
}

TreeChangeNotifier::~TreeChangeNotifier()
{
    MT_ASSERT_MAIN_THREAD();
    // Held outside the lock: if this is the last reference the tree dies when
    // it is released, and dying nodes take the lock themselves.
    FileNodePtr root = root_.lock();
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.notifiers.remove(id_);
    // Goes through the queue because the walk from the root misses nodes detached since. Null
    // slots are those dropPendingOf() emptied.
    for (FileNode *node : pending_)
        if (node)
            node->pendingChange_ = 0;
    pending_.clear();
    pendingIndex_.clear();
    if (root)
        detail::TreeRegistry::untagLocked(*root, id_);
}

void TreeChangeNotifier::deliver()
{
    TreeChange change;
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        posted_ = false;
        change.entries.reserve(pending_.size());
        for (FileNode *node : pending_) {
            if (!node)
                continue;
            change.entries.push_back({node, node->pendingChange_});
            node->pendingChange_ = 0;
        }
        pending_.clear();
        pendingIndex_.clear();
    }
    // Emitted without the lock, since a slot that changes a node may enter record(), which takes
    // it. posted_ is already false, so such a change gets a delivery of its own.
    if (!change.entries.empty())
        Q_EMIT treeChanged(change);
}

} // namespace mt
