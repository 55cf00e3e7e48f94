// Keeps the scanners' hands off one tree while another thread reads it. A tree
// that is shown or being scanned is changed on the main thread only; to read
// all of a large one without holding up the main thread (a cache snapshot, a
// rescan working out its last pass), a worker reads it under a hold, and every
// change a scanner would make to that tree meanwhile waits, without blocking
// the main thread, until the last hold on the tree is released. Readers may
// share a tree: holds count.
//
//   // main thread: a worker reads the tree while the main thread goes on
//   mt::TreeHold hold(root);
//   co_await readOnAWorker(root);
//   hold.release();                               // the waiting changes go in
//
//   // a scanner, on the main thread, before it changes the tree of `root`:
//   co_await mt::TreeHold::untilReleased(root);
//   ... change the tree, with no wait in between ...
//
//   // the same without a coroutine:
//   if (mt::TreeHold::isHeld(*root)) {
//       mt::TreeHold::whenReleased(root, [weakSelf] { ... try again ... });
//       return;
//   }
//
// A tree is named by its root, the node a scanner was given or made as the
// root of its scan. Everything here runs on the main thread: holds are placed
// and released there and the waiting changes are resumed there, so a change
// that finds no hold and does not wait before it is done can never overlap a
// read under a hold. A hold does not keep its tree alive.
#pragma once

#include "tree/FileNode.h"

#include <coroutine>
#include <functional>
#include <memory>

namespace mt {

class TreeHold {
public:
    // Places a hold on the tree of `root` (main thread).
    explicit TreeHold(const FileNodePtr &root);
    // Releases the hold, if release() did not already.
    ~TreeHold() { release(); }
    TreeHold(const TreeHold &) = delete;
    TreeHold &operator=(const TreeHold &) = delete;

    // Ends this hold (main thread). When it was the tree's last, everything
    // that waits for the tree is resumed, in the order it began to wait, each
    // in a later turn of the event loop; one that finds the tree held again by
    // then waits again.
    void release();

    // Whether the tree of `root` is held now (main thread).
    static bool isHeld(const FileNode &root);

    // Calls `then` on the main thread once the tree of `root` is not held:
    // at once when it is not, else after the release (see release()).
    static void whenReleased(const FileNodePtr &root, std::function<void()> then);

    // Awaitable for main-thread coroutines: continues at once when the tree is
    // not held, else on the main thread once it is released. `root` is the
    // coroutine's own reference, which must last while it waits. (The awaiter
    // keeps only its address: g++ 12 may destroy an awaiter made inside a
    // co_await expression twice, which only a trivial one survives.)
    struct Released {
        const FileNodePtr *root;
        bool await_ready() const { return !isHeld(**root); }
        void await_suspend(std::coroutine_handle<> h) const;
        void await_resume() const noexcept {}
    };
    static Released untilReleased(const FileNodePtr &root) { return Released{&root}; }

private:
    const FileNode *m_root = nullptr; // null once released
    std::weak_ptr<FileNode> m_tree;
};

} // namespace mt
