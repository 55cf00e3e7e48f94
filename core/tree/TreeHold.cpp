#include "tree/TreeHold.h"

#include "platform/MainThread.h"

#include <unordered_map>
#include <vector>

namespace mt {

namespace {

struct Held {
    int holds = 0;
    // The tree's root, to tell it from a later node at the same address once
    // the tree is gone (a hold does not keep it alive).
    std::weak_ptr<FileNode> tree;
    std::vector<std::function<void()>> waiting;
};

// The held trees by root. Main thread only, so no lock.
std::unordered_map<const FileNode *, Held> &heldTrees()
{
    static auto *held = new std::unordered_map<const FileNode *, Held>; // outlives every hold, also at exit
    return *held;
}

bool sameTree(const std::weak_ptr<FileNode> &a, const std::weak_ptr<FileNode> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// The entry of the live tree whose root is `root`; null when it is not held
// (or the entry is that of a dead tree that lay at the same address).
Held *find(const FileNode &root)
{
    auto &held = heldTrees();
    const auto it = held.find(&root);
    if (it == held.end() || it->second.tree.lock().get() != &root)
        return nullptr;
    return &it->second;
}

void resumeLater(std::vector<std::function<void()>> waiting)
{
    // Each in a turn of its own, after what is already queued: the code that
    // released the hold finishes first, and a waiter never runs inside it.
    for (std::function<void()> &then : waiting)
        postToMainThread(std::move(then));
}

} // namespace

TreeHold::TreeHold(const FileNodePtr &root) : m_root(root.get()), m_tree(root)
{
    MT_ASSERT_MAIN_THREAD();
    Held &h = heldTrees()[m_root];
    if (!sameTree(h.tree, m_tree)) {
        // A fresh entry, or one a dead tree at the same address left behind:
        // those who waited for that one have nothing left to change there.
        resumeLater(std::move(h.waiting));
        h = Held{};
        h.tree = root;
    }
    ++h.holds;
}

void TreeHold::release()
{
    if (!m_root)
        return;
    MT_ASSERT_MAIN_THREAD();
    auto &held = heldTrees();
    const auto it = held.find(std::exchange(m_root, nullptr));
    if (it == held.end() || !sameTree(it->second.tree, m_tree) || --it->second.holds > 0)
        return;
    std::vector<std::function<void()>> waiting = std::move(it->second.waiting);
    held.erase(it);
    resumeLater(std::move(waiting));
}

bool TreeHold::isHeld(const FileNode &root)
{
    MT_ASSERT_MAIN_THREAD();
    const Held *h = find(root);
    return h && h->holds > 0;
}

void TreeHold::whenReleased(const FileNodePtr &root, std::function<void()> then)
{
    MT_ASSERT_MAIN_THREAD();
    Held *h = find(*root);
    if (!h || h->holds == 0) {
        then();
        return;
    }
    // When it runs the tree may be held again: then it waits for that hold too.
    std::weak_ptr<FileNode> weak = root;
    h->waiting.push_back([weak, then = std::move(then)]() mutable {
        if (const FileNodePtr tree = weak.lock())
            whenReleased(tree, std::move(then));
        else
            then(); // the tree is gone: nothing waits to change it any more
    });
}

void TreeHold::Released::await_suspend(std::coroutine_handle<> h) const
{
    whenReleased(*root, [h] { h.resume(); });
}

} // namespace mt
