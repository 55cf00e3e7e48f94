// One node of a scanned tree: a folder or a file with its byte size. A folder
// owns its children; a child knows its parent only weakly, so releasing the root
// frees the whole tree, while a node that a view still holds stays valid (with
// its path) after a rescan prunes it. Nodes compare by identity (the pointer).
//
//   auto root = mt::FileNode::create("Disk", "/", true, 0, {}, {}, {}, {});
//   root->appendChild(mt::FileNode::create("a.txt", "/a.txt", false, 10,
//                                          {}, {}, QString("text/plain"), {}));
//   root->setSize(10);
//   root->sortChildren();                      // largest first, then by name
//   root->relinkDescendantParentPointers();    // a.txt's parent() is root
//   root->rebalanceChildren();                 // a.txt's fractionOfParent() is 1
//
// Threads: a tree nobody observes belongs to the one thread that builds it (a
// cache decoder, a scanner's worker). Once a view observes it through a
// TreeChangeNotifier it is "published": from then on every change of size,
// children, fractionOfParent or parent happens on the main thread (debug builds
// assert it) and is reported to the observers, coalesced once per turn of the
// main event loop (scan marks are the scanners' own, see scanGeneration).
// Read-only accessors work on any thread that may see the tree; a worker reads a
// published tree while nothing changes it (TreeHold). Handing a finished tree to the main thread needs nothing beyond
// passing the FileNodePtr there (a queued call or a coroutine hop).
//
// Every walk over a whole tree (sort, relink, publishing, destruction) is
// iterative, so a chain of any depth neither overflows the stack nor recurses.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QAnyStringView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mt {

class TreeChangeNotifier;

namespace detail {
struct CompactText;
struct NodeFamily;
struct PathBox;
struct TreeRegistry;
} // namespace detail

class FileNode {
    struct Key {
        explicit Key() = default;
    };

public:
    // A folder's path, for making the nodes listed in that folder (see the
    // second create() below): they all share this one text instead of each
    // storing a path of its own. Cheap to copy; any thread.
    class FolderPath {
    public:
        explicit FolderPath(QString folderPath);
        FolderPath(const FolderPath &other);
        FolderPath &operator=(const FolderPath &other);
        ~FolderPath();

    private:
        friend class FileNode;
        detail::PathBox *box_;
    };

    // Makes a node. Every argument is stored as given: `children` are neither
    // sorted nor linked to the new node, and `size` is not derived from them.
    // The identity, fractionOfParent (0), scanGeneration (0) and parent (absent)
    // start fresh.
    static FileNodePtr create(QString name, QString path, bool isDirectory, int64_t size,
                              std::optional<QDateTime> modifiedDate,
                              std::optional<QString> providerID,
                              std::optional<QString> mimeType,
                              std::vector<FileNodePtr> children);

    // Makes a node listed in the folder `folder`, without children or provider
    // ID: its path is the folder's path, "/" and `name` (below "/": "/" and
    // `name`), the same text the first create() would be given, but shared with
    // the folder's other nodes. The folder that takes it in as a child shares
    // it too.
    static FileNodePtr create(QStringView name, const FolderPath &folder, bool isDirectory, int64_t size,
                              std::optional<QDateTime> modifiedDate, std::optional<QString> mimeType);

    // Only create() can call these (the key is private); they are public so
    // that std::make_shared can reach them.
    FileNode(Key, QString name, QString path, bool isDirectory, int64_t size,
             std::optional<QDateTime> modifiedDate, std::optional<QString> providerID,
             std::optional<QString> mimeType);
    FileNode(Key, QStringView name, detail::PathBox *folderPath, bool isDirectory, int64_t size,
             std::optional<QDateTime> modifiedDate, std::optional<QString> mimeType);
    ~FileNode();

    FileNode(const FileNode &) = delete;
    FileNode &operator=(const FileNode &) = delete;

    // --- Constant fields -------------------------------------------------------

    // A random identity for lists and selection, made the first time it is asked
    // for and the same for the node's lifetime. Never written anywhere: a node
    // rebuilt from the cache gets a new one.
    QUuid id() const;
    QString name() const;
    // The name as stored, without making a QString: Latin-1 or UTF-16, never
    // UTF-8 (visit() it to tell which). Valid while the node lives. For passes
    // over a whole tree, where name() would allocate once per node.
    QAnyStringView nameView() const;
    // Appends the name to `out`.
    void appendName(QString &out) const;
    // The path exactly as it was given to create().
    QString path() const;
    bool isDirectory() const { return flags_ & kDirectory; }
    std::optional<QDateTime> modifiedDate() const;
    // The provider's own object ID of the item, when known.
    std::optional<QString> providerID() const;
    std::optional<QString> mimeType() const;
    // The MIME type without copying it (and so without touching the shared
    // text's reference count from many threads); null without one. The text
    // lives as long as the node. Equal types usually share one text, so the
    // pointer makes a good first key when collecting distinct types, but equal
    // texts may still come at different addresses.
    const QString *mimeTypeShared() const { return mime_; }

    // --- Published fields (observers hear of every change) --------------------

    int64_t size() const { return size_; }
    void setSize(int64_t size);

    // The children in stored order (for a finished tree: the sorting order).
    // The reference stays valid until the children are next changed. Children
    // are never null, and a node must never become its own descendant.
    const std::vector<FileNodePtr> &children() const;
    // Replaces the children. Does not sort, link parents or touch the size.
    void setChildren(std::vector<FileNodePtr> children);
    // Appends one child without touching the size (for builders; see addChild).
    void appendChild(FileNodePtr child);
    // Puts `child` in place of the child at `index` (which must exist).
    void replaceChild(size_t index, FileNodePtr child);
    // Puts the children in a new order: the child at index order[i] goes to
    // place i. `order` must name every index once; when it does not, nothing
    // changes (debug builds assert). The children are moved within their array,
    // so nothing else about them is touched: the cheap way to sort a folder
    // whose order was worked out elsewhere.
    void reorderChildren(std::span<const uint32_t> order);

    // This node's size as a share of its parent's, as last set by the parent's
    // rebalanceChildren().
    double fractionOfParent() const { return fraction_; }
    void setFractionOfParent(double fraction);

    // --- Scanner bookkeeping (not reported to observers) ----------------------

    // The mark of the scan that last listed this node: scanMarkOf() of that
    // scan's session number, 0 when no scan has marked it. Read and written by
    // scanners only; unlike the published fields, a scanner may set it on a
    // worker while it holds the tree (TreeHold), so no thread is asserted.
    int scanGeneration() const { return scanGeneration_; }
    void setScanGeneration(int mark);

    // A scan's 64-bit session number as the 32-bit mark its nodes carry. The
    // node keeps 32 bits so that it and its control block fit one 128-byte
    // block; marks are only ever compared for equality, within the few
    // sessions that can meet in one tree (a rescan's seed and the scans of one
    // account, which follow each other). The mark is the session's low 32
    // bits, except that a session whose low 32 bits are 0 gets INT32_MIN:
    // 0 means "not marked" (a seed's marks are cleared to 0, and a scan
    // marking with 0 would keep every stale node). So two sessions less than
    // 2^31 apart always get different marks, and only session 0 gets 0.
    static constexpr int scanMarkOf(int64_t session)
    {
        const auto low = int32_t(uint32_t(uint64_t(session)));
        return low != 0 || session == 0 ? low : INT32_MIN;
    }

    // The parent, while it is alive and the link has been set (by
    // relinkDescendantParentPointers or setParent); else null.
    FileNodePtr parent() const;
    // Sets (or, with null, clears) the weak link to the parent.
    void setParent(const FileNodePtr &parent);

    // --- Operations --------------------------------------------------------------

    // Appends `child` and adds its size to this node's (saturating at the limits
    // of int64). Does not set the child's parent, keep the order or update
    // ancestors.
    void addChild(FileNodePtr child);
    // Orders the direct children: larger size first; equal sizes by name in the
    // current locale's collation (case ignored, digit runs by value); names that
    // compare the same keep their previous order. Assigns the children once, so
    // observers hear of it even when the order did not change.
    void sortImmediateChildren();
    // sortImmediateChildren() on this node and then on every descendant, each
    // folder before its children.
    void sortChildren();
    // Sets every descendant's parent to the node whose children hold it, also
    // below a node that was made as a file and given children later. This
    // node's own parent is left alone.
    void relinkDescendantParentPointers();
    // Sets each direct child's fractionOfParent to child size / this size.
    // Does nothing when this size is below 1. Not recursive, not clamped.
    void rebalanceChildren();
    // The children as stored, which is the sorting order once a tree is finished.
    const std::vector<FileNodePtr> &sortedChildren() const { return children(); }

    // The size as display text ("1.3 KB"). Any thread.
    QString formattedSize() const;
    // A short label for the MIME type ("PDF", "Image", "Google Doc", or the
    // lower-cased type itself); absent without a MIME type.
    std::optional<QString> displayKind() const;

    // True while a TreeChangeNotifier observes the tree this node is in.
    bool isPublished() const { return treeId_ != 0; }

private:
    friend class TreeChangeNotifier;
    friend struct detail::TreeRegistry;

    enum Flag : uint8_t {
        kDirectory = 1,
        kHasDate = 2,
        kPathDerived = 4, // pathBox_ holds the parent folder's path; add "/" + name
        kMimeOwned = 8,   // mime_ is this node's own copy, not an interned text
        kNameUtf16 = 16,  // name stored as UTF-16 code units, else as Latin-1
        kNameOnHeap = 32,
    };

    // Name storage: up to kInlineNameBytes bytes live inside the node (28 Latin-1
    // characters or 14 UTF-16 code units); longer names go to one heap block
    // whose pointer takes the place of the inline bytes.
    static constexpr int kInlineNameBytes = 28;

    void storeName(QStringView name);
    void storeFields(bool isDirectory, std::optional<QDateTime> modifiedDate, std::optional<QString> mimeType);
    const detail::CompactText *heapName() const;
    bool nameEquals(QStringView text) const;
    // path() == text, without making the path.
    bool pathEquals(QStringView text) const;

    // Stores a child's path as this folder's path + "/" + name when the texts
    // match, so a million siblings share one copy of their folder's path.
    void sharePathWithChild(FileNode &child);
    // Moves the children into `order` (already checked).
    void applyOrder(std::span<const uint32_t> order);

    void adoptChildren();                       // after the children were replaced
    void adoptChild(const FileNodePtr &child);  // one new child
    void noteChange(uint8_t what);
    // The node's own family, made on first need; it knows the node's shared
    // pointer whenever the node can find it (see learnOwnPointer).
    detail::NodeFamily &family();
    // Teaches this node's family its shared pointer, from the own path box of
    // a node made as a file or from a linked parent's children.
    void learnOwnPointer();

    // Field order chosen for size: the node and its shared_ptr control block fit
    // one 128-byte allocation.
    detail::NodeFamily *family_ = nullptr;       // own children (shared with their parent links)
    detail::NodeFamily *parentFamily_ = nullptr; // the parent's family: the weak parent link
    detail::PathBox *pathBox_ = nullptr;
    const QString *mime_ = nullptr;
    detail::CompactText *providerID_ = nullptr;
    int64_t size_ = 0;
    double fraction_ = 0;
    QDateTime modified_;
    int scanGeneration_ = 0;
    uint32_t treeId_ = 0; // the publishing notifier's number, 0 while unobserved
    uint8_t flags_ = 0;
    mutable std::atomic<uint8_t> hasId_{0};
    uint8_t pendingChange_ = 0; // guarded by the tree registry's lock
    uint8_t nameLength_ = 0;    // inline length in characters of the stored encoding
    alignas(4) char name_[kInlineNameBytes] = {};
};

} // namespace mt
