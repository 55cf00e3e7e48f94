// The small shared pieces a FileNode points to. Kept out of FileNode.h so that
// users of the node see none of them.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace mt::detail {

// A folder's children, and the weak link its children use as their parent
// link. Counted: the folder holds one reference, each child whose parent link
// names the folder holds one more, so a pruned child can still ask whether its
// old parent lives.
struct NodeFamily {
    std::atomic<int> refs{1};
    bool selfKnown = false;
    std::weak_ptr<FileNode> self;
    std::vector<FileNodePtr> children;

    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
    static void release(NodeFamily *f)
    {
        if (f && f->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete f;
    }
    void learnSelf(const FileNodePtr &node)
    {
        if (!selfKnown) {
            self = node;
            selfKnown = true;
        }
    }
};

// A path text shared between a folder (its own path) and the children whose
// paths are that folder's path plus "/" and their name.
struct PathBox {
    std::atomic<int> refs{1};
    bool hasOwner = false; // an OwnedPathBox
    QString text;

    explicit PathBox(QString t) : text(std::move(t)) {}
    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
    static void release(PathBox *b);
};

// The own path box of a node made without children. It also remembers the
// node's own pointer: a node that only later gets children needs it for their
// parent links, and the node itself has no room for it. Most such boxes live
// only until the node's parent takes it in and shares its own path instead.
struct OwnedPathBox : PathBox {
    std::weak_ptr<FileNode> owner;

    explicit OwnedPathBox(QString t) : PathBox(std::move(t)) { hasOwner = true; }
};

inline void PathBox::release(PathBox *b)
{
    if (!b || b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (b->hasOwner)
        delete static_cast<OwnedPathBox *>(b);
    else
        delete b;
}

// An owned text in one allocation: Latin-1 bytes when every character fits,
// else UTF-16 code units. The characters follow the header.
struct CompactText {
    uint32_t length = 0; // characters
    bool utf16 = false;

    static CompactText *make(QStringView text);
    static void destroy(CompactText *text);
    const char *bytes() const { return reinterpret_cast<const char *>(this + 1); }
    char *bytes() { return reinterpret_cast<char *>(this + 1); }
    QString toString() const;
    bool equals(QStringView text) const;
};

// Shared by the inline name and CompactText.
bool fitsLatin1(QStringView text);
void writeText(QStringView text, bool utf16, char *out);
QString readText(const char *bytes, qsizetype length, bool utf16);
bool textEquals(const char *bytes, qsizetype length, bool utf16, QStringView text);

} // namespace mt::detail
