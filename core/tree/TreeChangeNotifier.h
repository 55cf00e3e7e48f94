// Tells the views of one tree that nodes in it changed. A tree becomes
// "published" when the first notifier for it is made; from then on its size,
// children and fractionOfParent changes are collected and delivered once per
// turn of the main event loop, however many there were, as one treeChanged()
// signal listing each changed node once. Nodes attached to a published tree later
// (a scanner's merge) join it. When the last holder drops the notifier, the
// tree is unpublished and may again be handed to another thread.
//
//   // main thread, after the tree has been handed over:
//   std::shared_ptr<mt::TreeChangeNotifier> notifier = mt::TreeChangeNotifier::forTree(root);
//   QObject::connect(notifier.get(), &mt::TreeChangeNotifier::treeChanged, view,
//                    [view](const mt::TreeChange &change) {
//                        if (change.changesOf(view->folder().get())) view->reload();
//                    });
//
// A tree that no notifier observes pays nothing for this: its nodes hold tree
// number 0 and their mutators skip all of it.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QHash>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mt {

namespace detail {
struct TreeRegistry;
}

// What one delivery reports.
struct TreeChange {
    enum What : uint8_t {
        Size = 1,     // size()
        Children = 2, // children(): replaced, appended to or re-sorted
        Fraction = 4, // fractionOfParent()
    };
    struct Entry {
        // An identity key: compare it with nodes you hold; dereference it only
        // while you hold that node yourself.
        const FileNode *node;
        uint8_t what; // What bits
    };

    // Every changed node once, in the order of its first change in the turn.
    std::vector<Entry> entries;

    // The What bits recorded for `node`; 0 when it did not change.
    uint8_t changesOf(const FileNode *node) const;

private:
    mutable std::optional<QHash<const FileNode *, uint8_t>> index_;
};

class TreeChangeNotifier : public QObject {
    Q_OBJECT

public:
    // The notifier of the published tree `node` belongs to; when it belongs to
    // none, publishes the tree rooted at `node` (one walk over it) and returns
    // that tree's new notifier. Main thread only.
    static std::shared_ptr<TreeChangeNotifier> forTree(const FileNodePtr &node);

    ~TreeChangeNotifier() override;

    // The root the tree was published from, while it lives.
    FileNodePtr root() const { return root_.lock(); }

Q_SIGNALS:
    void treeChanged(const mt::TreeChange &change);

private:
    TreeChangeNotifier(uint32_t id, const FileNodePtr &root);
    void deliver();

    friend struct detail::TreeRegistry;

    const uint32_t id_;
    std::weak_ptr<FileNode> root_;
    std::weak_ptr<TreeChangeNotifier> self_;
    // Guarded by the registry's lock.
    std::vector<FileNode *> pending_;
    QHash<const FileNode *, qsizetype> pendingIndex_;
    bool posted_ = false;
};

} // namespace mt
