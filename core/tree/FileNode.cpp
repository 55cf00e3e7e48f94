#include "tree/FileNode.h"
#include "platform/SaturatingMath.h"

#include "format/SizeFormatter.h"
#include "platform/MainThread.h"
#include "tree/NameCollation.h"
#include "tree/TreeChangeNotifier.h"
#include "tree/internal/NodeStorage.h"
#include "tree/internal/TreeRegistry.h"

#include <QHash>
#include <QLatin1String>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>

namespace mt {

// The node must stay small: a million-node tree is the normal case. With the
// control block of std::make_shared (16 bytes) it fills one 128-byte heap chunk.
static_assert(sizeof(FileNode) <= 104, "FileNode outgrew its 128-byte allocation");

namespace detail {

bool fitsLatin1(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

void writeText(QStringView text, bool utf16, char *out)
{
    if (utf16) {
        std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(text[i].unicode());
}

QString readText(const char *bytes, qsizetype length, bool utf16)
{
    if (utf16)
        return QString(reinterpret_cast<const QChar *>(bytes), length);
    return QString::fromLatin1(bytes, length);
}

bool textEquals(const char *bytes, qsizetype length, bool utf16, QStringView text)
{
    if (text.size() != length)
        return false;
    if (utf16)
        return QStringView(reinterpret_cast<const QChar *>(bytes), length) == text;
    return text.compare(QLatin1String(bytes, length)) == 0;
}

CompactText *CompactText::make(QStringView text)
{
    const bool utf16 = !fitsLatin1(text);
    const size_t bytes = size_t(text.size()) * (utf16 ? 2 : 1);
    void *raw = ::operator new(sizeof(CompactText) + bytes);
    auto *t = new (raw) CompactText;
    t->length = uint32_t(text.size());
    t->utf16 = utf16;
    writeText(text, utf16, t->bytes());
    return t;
}

void CompactText::destroy(CompactText *text)
{
    if (!text)
        return;
    text->~CompactText();
    ::operator delete(text);
}

QString CompactText::toString() const
{
    return readText(bytes(), length, utf16);
}

bool CompactText::equals(QStringView text) const
{
    return textEquals(bytes(), length, utf16, text);
}

} // namespace detail

namespace {

using detail::CompactText;
using detail::NodeFamily;
using detail::PathBox;

// MIME types repeat endlessly across a tree, so each distinct text is kept once
// for the process. The table is capped so that odd input (a listing with a
// made-up type per file) cannot grow it without bound; past the cap a node
// keeps its own copy.
constexpr size_t kMaxInternedMimeTypes = 4096;

struct QStringHasher {
    size_t operator()(const QString &s) const noexcept { return qHash(s); }
};

const QString *internMimeType(const QString &mime)
{
    // Each thread remembers what it already looked up, so builders on worker
    // threads rarely take the lock.
    thread_local QHash<QString, const QString *> seen;
    if (auto it = seen.constFind(mime); it != seen.constEnd())
        return *it;

    static std::mutex lock;
    // Never freed: nodes alive at exit may still point into it.
    static auto *table = new std::unordered_set<QString, QStringHasher>;
    const QString *interned = nullptr;
    {
        std::lock_guard guard(lock);
        auto it = table->find(mime);
        if (it == table->end()) {
            if (table->size() >= kMaxInternedMimeTypes)
                return nullptr;
            it = table->insert(mime).first;
        }
        interned = &*it;
    }
    if (size_t(seen.size()) < kMaxInternedMimeTypes)
        seen.insert(mime, interned);
    return interned;
}

// Identities are made on first request and live in a side table, so nodes
// that no view lists carry none.
struct IdTable {
    std::mutex lock;
    QHash<const FileNode *, QUuid> ids;
};

IdTable &idTable()
{
    static auto *table = new IdTable; // outlives every node, also at exit
    return *table;
}

const std::vector<FileNodePtr> &noChildren()
{
    static const std::vector<FileNodePtr> empty;
    return empty;
}

} // namespace

// --- Construction and destruction ---------------------------------------------

FileNodePtr FileNode::create(QString name, QString path, bool isDirectory, int64_t size,
                             std::optional<QDateTime> modifiedDate,
                             std::optional<QString> providerID,
                             std::optional<QString> mimeType,
                             std::vector<FileNodePtr> children)
{
    auto node = std::make_shared<FileNode>(Key{}, std::move(name), std::move(path), isDirectory,
                                           size, std::move(modifiedDate), std::move(providerID),
                                           std::move(mimeType));
    // A folder knows its own shared pointer from the start, so the parent links
    // its children get always lead back to it. Any other node keeps it with its
    // own path until it gets children.
    if (isDirectory || !children.empty())
        node->family().learnSelf(node);
    else if (node->pathBox_->hasOwner)
        static_cast<detail::OwnedPathBox *>(node->pathBox_)->owner = node;
    if (!children.empty()) {
        node->family_->children = std::move(children);
        node->adoptChildren();
    }
    return node;
}

FileNodePtr FileNode::create(QStringView name, const FolderPath &folder, bool isDirectory, int64_t size,
                             std::optional<QDateTime> modifiedDate, std::optional<QString> mimeType)
{
    auto node = std::make_shared<FileNode>(Key{}, name, folder.box_, isDirectory, size, std::move(modifiedDate),
                                           std::move(mimeType));
    // As above: a folder knows its own pointer from the start. A file made this
    // way has no own path box to keep it; should it get children later, its
    // parent's children lead back to it (learnOwnPointer).
    if (isDirectory)
        node->family().learnSelf(node);
    return node;
}

FileNode::FileNode(Key, QString name, QString path, bool isDirectory, int64_t size,
                   std::optional<QDateTime> modifiedDate, std::optional<QString> providerID,
                   std::optional<QString> mimeType)
    : pathBox_(isDirectory ? new PathBox(std::move(path)) : new detail::OwnedPathBox(std::move(path)))
    , size_(size)
{
    storeFields(isDirectory, std::move(modifiedDate), std::move(mimeType));
    if (providerID)
        providerID_ = CompactText::make(*providerID);
    storeName(name);
}

FileNode::FileNode(Key, QStringView name, detail::PathBox *folderPath, bool isDirectory, int64_t size,
                   std::optional<QDateTime> modifiedDate, std::optional<QString> mimeType)
    : pathBox_(folderPath)
    , size_(size)
{
    pathBox_->retain();
    flags_ |= kPathDerived;
    storeFields(isDirectory, std::move(modifiedDate), std::move(mimeType));
    storeName(name);
}

void FileNode::storeFields(bool isDirectory, std::optional<QDateTime> modifiedDate,
                           std::optional<QString> mimeType)
{
    if (isDirectory)
        flags_ |= kDirectory;
    if (modifiedDate) {
        modified_ = std::move(*modifiedDate);
        flags_ |= kHasDate;
    }
    if (mimeType) {
        mime_ = internMimeType(*mimeType);
        if (!mime_) {
            mime_ = new QString(std::move(*mimeType));
            flags_ |= kMimeOwned;
        }
    }
}

FileNode::FolderPath::FolderPath(QString folderPath) : box_(new PathBox(std::move(folderPath))) {}

FileNode::FolderPath::FolderPath(const FolderPath &other) : box_(other.box_)
{
    box_->retain();
}

FileNode::FolderPath &FileNode::FolderPath::operator=(const FolderPath &other)
{
    other.box_->retain(); // first: `other` may be this
    PathBox::release(box_);
    box_ = other.box_;
    return *this;
}

FileNode::FolderPath::~FolderPath()
{
    PathBox::release(box_);
}

FileNode::~FileNode()
{
    if (treeId_)
        detail::TreeRegistry::forget(*this);
    if (hasId_.load(std::memory_order_acquire)) {
        IdTable &t = idTable();
        std::lock_guard guard(t.lock);
        t.ids.remove(this);
    }

    // Releasing the children one by one would destroy a deep chain recursively
    // (each node's destructor releasing the next). Instead, every node this
    // destructor is the last owner of hands its children to an explicit stack
    // before it dies, so each destructor below finds nothing left to free.
    if (family_ && !family_->children.empty()) {
        std::vector<FileNodePtr> doomed = std::move(family_->children);
        family_->children.clear();
        while (!doomed.empty()) {
            FileNodePtr node = std::move(doomed.back());
            doomed.pop_back();
            if (node && node.use_count() == 1 && node->family_ && !node->family_->children.empty()) {
                auto &grandchildren = node->family_->children;
                doomed.insert(doomed.end(), std::make_move_iterator(grandchildren.begin()),
                              std::make_move_iterator(grandchildren.end()));
                grandchildren.clear();
            }
        }
    }
    NodeFamily::release(family_);
    NodeFamily::release(parentFamily_);
    PathBox::release(pathBox_);
    CompactText::destroy(providerID_);
    if (flags_ & kMimeOwned)
        delete mime_;
    if (flags_ & kNameOnHeap)
        CompactText::destroy(const_cast<CompactText *>(heapName()));
}

// --- Constant fields -------------------------------------------------------------

QUuid FileNode::id() const
{
    IdTable &t = idTable();
    std::lock_guard guard(t.lock);
    auto it = t.ids.constFind(this);
    if (it != t.ids.constEnd())
        return *it;
    const QUuid id = QUuid::createUuid();
    t.ids.insert(this, id);
    hasId_.store(1, std::memory_order_release);
    return id;
}

void FileNode::storeName(QStringView name)
{
    const bool utf16 = !detail::fitsLatin1(name);
    const qsizetype bytes = name.size() * (utf16 ? 2 : 1);
    if (bytes <= kInlineNameBytes) {
        nameLength_ = uint8_t(name.size());
        if (utf16)
            flags_ |= kNameUtf16;
        detail::writeText(name, utf16, name_);
        return;
    }
    CompactText *text = CompactText::make(name);
    std::memcpy(name_, &text, sizeof text);
    flags_ |= kNameOnHeap;
}

const CompactText *FileNode::heapName() const
{
    CompactText *text = nullptr;
    std::memcpy(&text, name_, sizeof text);
    return text;
}

bool FileNode::nameEquals(QStringView text) const
{
    if (flags_ & kNameOnHeap)
        return heapName()->equals(text);
    return detail::textEquals(name_, nameLength_, flags_ & kNameUtf16, text);
}

QString FileNode::name() const
{
    if (flags_ & kNameOnHeap)
        return heapName()->toString();
    return detail::readText(name_, nameLength_, flags_ & kNameUtf16);
}

QAnyStringView FileNode::nameView() const
{
    const char *bytes = name_;
    qsizetype length = nameLength_;
    bool utf16 = flags_ & kNameUtf16;
    if (flags_ & kNameOnHeap) {
        const CompactText *text = heapName();
        bytes = text->bytes();
        length = qsizetype(text->length);
        utf16 = text->utf16;
    }
    if (utf16)
        return QStringView(reinterpret_cast<const QChar *>(bytes), length);
    return QLatin1String(bytes, length);
}

void FileNode::appendName(QString &out) const
{
    if (flags_ & kNameOnHeap) {
        const CompactText *text = heapName();
        if (text->utf16)
            out.append(QStringView(reinterpret_cast<const QChar *>(text->bytes()), text->length));
        else
            out.append(QLatin1String(text->bytes(), text->length));
    } else if (flags_ & kNameUtf16) {
        out.append(QStringView(reinterpret_cast<const QChar *>(name_), nameLength_));
    } else {
        out.append(QLatin1String(name_, nameLength_));
    }
}

// A path shared with the parent folder reads as the folder's path, "/" and the
// name; a folder path of exactly "/" counts as empty. The scanners and the cache
// decoder join paths the same way, so nearly every child's path is stored this
// way.
QString FileNode::path() const
{
    if (!(flags_ & kPathDerived))
        return pathBox_->text;
    const QString &folder = pathBox_->text;
    const bool rootFolder = folder == QLatin1String("/");
    QString out;
    const qsizetype nameChars = (flags_ & kNameOnHeap) ? qsizetype(heapName()->length) : nameLength_;
    out.reserve((rootFolder ? 0 : folder.size()) + 1 + nameChars);
    if (!rootFolder)
        out += folder;
    out += QLatin1Char('/');
    if (flags_ & kNameOnHeap)
        out += heapName()->toString();
    else if (flags_ & kNameUtf16)
        out += QStringView(reinterpret_cast<const QChar *>(name_), nameLength_);
    else
        out += QLatin1String(name_, nameLength_);
    return out;
}

std::optional<QDateTime> FileNode::modifiedDate() const
{
    if (!(flags_ & kHasDate))
        return std::nullopt;
    return modified_;
}

std::optional<QString> FileNode::providerID() const
{
    if (!providerID_)
        return std::nullopt;
    return providerID_->toString();
}

std::optional<QString> FileNode::mimeType() const
{
    if (!mime_)
        return std::nullopt;
    return *mime_;
}

// --- Children, links and change notes -----------------------------------------

detail::NodeFamily &FileNode::family()
{
    if (!family_) {
        family_ = new NodeFamily;
        learnOwnPointer();
    }
    return *family_;
}

void FileNode::learnOwnPointer()
{
    if (!family_ || family_->selfKnown)
        return;
    // Made without children: the own path box still knows the node.
    if (!(flags_ & kPathDerived) && pathBox_->hasOwner) {
        if (FileNodePtr self = static_cast<detail::OwnedPathBox *>(pathBox_)->owner.lock()) {
            family_->learnSelf(self);
            return;
        }
    }
    // Its path is shared with its parent, so that box went; a linked parent
    // still holds the node among its children.
    if (parentFamily_) {
        for (const FileNodePtr &sibling : parentFamily_->children) {
            if (sibling.get() == this) {
                family_->learnSelf(sibling);
                return;
            }
        }
    }
}

const std::vector<FileNodePtr> &FileNode::children() const
{
    return family_ ? family_->children : noChildren();
}

void FileNode::noteChange(uint8_t what)
{
    MT_ASSERT_MAIN_THREAD();
    detail::TreeRegistry::record(*this, what);
}

bool FileNode::pathEquals(QStringView text) const
{
    const QString &box = pathBox_->text;
    if (!(flags_ & kPathDerived))
        return text == QStringView(box);
    const QStringView prefix = box == QLatin1String("/") ? QStringView() : QStringView(box);
    return text.size() > prefix.size() && text[prefix.size()] == QLatin1Char('/') && text.startsWith(prefix)
           && nameEquals(text.sliced(prefix.size() + 1));
}

void FileNode::sharePathWithChild(FileNode &child)
{
    if (&child == this)
        return;
    const bool mineIsOwn = !(flags_ & kPathDerived);
    if (child.flags_ & kPathDerived) {
        if (mineIsOwn && child.pathBox_ == pathBox_)
            return; // already shares this folder's path
        // Made in a folder of this path (FolderPath): the text is already
        // shared, so only the box may change hands. A folder without a path box
        // of its own takes the child's; its other children then match it by
        // pointer.
        PathBox *theirs = child.pathBox_;
        if (mineIsOwn && theirs->text == pathBox_->text) {
            pathBox_->retain();
            PathBox::release(theirs);
            child.pathBox_ = pathBox_;
            return;
        }
        if (!mineIsOwn && pathEquals(theirs->text)) {
            theirs->retain();
            PathBox::release(pathBox_);
            pathBox_ = theirs;
            flags_ &= uint8_t(~kPathDerived);
            return;
        }
    }

    const QString mine = path();
    const QString theirs = child.path();
    const QStringView prefix = mine == QLatin1String("/") ? QStringView() : QStringView(mine);
    if (theirs.size() <= prefix.size() || theirs[prefix.size()] != QLatin1Char('/')
        || !QStringView(theirs).startsWith(prefix)
        || !child.nameEquals(QStringView(theirs).sliced(prefix.size() + 1)))
        return; // a path of its own: stored as given

    if (!mineIsOwn) {
        // This folder's own path was shared with its parent; it now needs a box
        // of its own for its children to share (same text, so nothing changes
        // for readers).
        PathBox::release(pathBox_);
        pathBox_ = new PathBox(mine);
        flags_ &= uint8_t(~kPathDerived);
    }
    pathBox_->retain();
    PathBox::release(child.pathBox_);
    child.pathBox_ = pathBox_;
    child.flags_ |= kPathDerived;
}

void FileNode::adoptChild(const FileNodePtr &child)
{
    sharePathWithChild(*child);
    if (child->family_)
        child->family_->learnSelf(child);
    if (treeId_ && child->treeId_ != treeId_)
        detail::TreeRegistry::tagSubtree(*child, treeId_);
}

void FileNode::adoptChildren()
{
    auto &kids = family_->children;
    Q_ASSERT_X(std::find(kids.begin(), kids.end(), nullptr) == kids.end(), "FileNode",
               "children must not be null");
    std::erase(kids, nullptr); // a null would crash every later walk
    // An array grown by appending carries up to twice the room it needs; in a
    // tree of a million nodes that spare room alone costs several bytes a node.
    if (kids.capacity() - kids.size() > kids.size() / 8 + 1)
        kids.shrink_to_fit();
    for (const FileNodePtr &child : kids)
        adoptChild(child);
}

void FileNode::setSize(int64_t size)
{
    if (treeId_)
        noteChange(TreeChange::Size);
    size_ = size;
}

void FileNode::setChildren(std::vector<FileNodePtr> children)
{
    if (treeId_)
        noteChange(TreeChange::Children);
    if (!family_ && children.empty())
        return;
    // The old children are released after the new ones are in place, when this
    // function returns (a pruned subtree frees itself iteratively).
    std::vector<FileNodePtr> old = std::exchange(family().children, std::move(children));
    adoptChildren();
}

void FileNode::appendChild(FileNodePtr child)
{
    Q_ASSERT_X(child, "FileNode::appendChild", "child must not be null");
    if (!child)
        return;
    if (treeId_)
        noteChange(TreeChange::Children);
    family().children.push_back(child);
    adoptChild(child);
}

void FileNode::replaceChild(size_t index, FileNodePtr child)
{
    Q_ASSERT_X(family_ && index < family_->children.size(), "FileNode::replaceChild",
               "no child at that index");
    Q_ASSERT_X(child, "FileNode::replaceChild", "child must not be null");
    if (!family_ || index >= family_->children.size() || !child)
        return;
    if (treeId_)
        noteChange(TreeChange::Children);
    FileNodePtr old = std::exchange(family_->children[index], child);
    adoptChild(child);
}

void FileNode::reorderChildren(std::span<const uint32_t> order)
{
    const size_t n = family_ ? family_->children.size() : 0;
    bool valid = order.size() == n;
    if (valid && n > 1) {
        std::vector<bool> seen(n, false);
        for (uint32_t i : order) {
            if (i >= n || seen[i]) {
                valid = false;
                break;
            }
            seen[i] = true;
        }
    }
    Q_ASSERT_X(valid, "FileNode::reorderChildren", "the order must name every child once");
    if (!valid)
        return;
    if (treeId_)
        noteChange(TreeChange::Children);
    if (n > 1)
        applyOrder(order);
}

void FileNode::applyOrder(std::span<const uint32_t> order)
{
    std::vector<FileNodePtr> &kids = family_->children;
    const size_t n = kids.size();
    // Through a scratch array kept by the thread, so that ordering a million
    // folders does not allocate a new child array for each of them.
    thread_local std::vector<FileNodePtr> scratch;
    scratch.clear();
    scratch.reserve(n);
    for (uint32_t i : order)
        scratch.push_back(std::move(kids[i]));
    std::move(scratch.begin(), scratch.end(), kids.begin());
    scratch.clear();
    if (scratch.capacity() > 4096)
        std::vector<FileNodePtr>().swap(scratch); // do not keep a huge folder's worth
    if (kids.capacity() - n > n / 8 + 1)
        kids.shrink_to_fit(); // room left over from appending
}

void FileNode::setFractionOfParent(double fraction)
{
    if (treeId_)
        noteChange(TreeChange::Fraction);
    fraction_ = fraction;
}

void FileNode::setScanGeneration(int mark)
{
    // No main-thread check: only scanners read or write marks, and they agree
    // among themselves (TreeHold) when a worker may.
    scanGeneration_ = mark;
}

FileNodePtr FileNode::parent() const
{
    return parentFamily_ ? parentFamily_->self.lock() : nullptr;
}

void FileNode::setParent(const FileNodePtr &parent)
{
    if (treeId_)
        MT_ASSERT_MAIN_THREAD();
    NodeFamily *target = nullptr;
    if (parent) {
        target = &parent->family();
        target->learnSelf(parent);
    }
    if (target == parentFamily_)
        return;
    if (target)
        target->retain();
    NodeFamily::release(parentFamily_);
    parentFamily_ = target;
}

// --- Operations ------------------------------------------------------------------

void FileNode::addChild(FileNodePtr child)
{
    Q_ASSERT_X(child, "FileNode::addChild", "child must not be null");
    if (!child)
        return;
    if (treeId_)
        noteChange(TreeChange::Children | TreeChange::Size);
    size_ = saturatingAdd(size_, child->size_);
    family().children.push_back(child);
    adoptChild(child);
}

void FileNode::sortImmediateChildren()
{
    if (treeId_)
        noteChange(TreeChange::Children);
    if (!family_ || family_->children.size() < 2)
        return;
    std::vector<FileNodePtr> &kids = family_->children;
    const size_t n = kids.size();

    // Sizes first: most children differ in size, and comparing integers from a
    // compact array is far cheaper than touching nodes or collating names.
    struct Item {
        int64_t size;
        uint32_t index;
    };
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i)
        items[i] = {kids[i]->size_, uint32_t(i)};
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.size > b.size; });

    // Then names, only inside runs of equal size. A stable sort by size followed
    // by a stable sort of each tie by name is the same order as one stable sort
    // by (size, name).
    std::vector<QString> names;
    std::vector<uint32_t> order;
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && items[end].size == items[start].size)
            ++end;
        if (end - start > 1) {
            const size_t len = end - start;
            names.clear();
            names.reserve(len);
            order.resize(len);
            for (size_t k = 0; k < len; ++k) {
                names.push_back(kids[items[start + k].index]->name());
                order[k] = uint32_t(k);
            }
            NameCollation::stableSortByName(names, order);
            std::vector<uint32_t> indices(len);
            for (size_t k = 0; k < len; ++k)
                indices[k] = items[start + order[k]].index;
            for (size_t k = 0; k < len; ++k)
                items[start + k].index = indices[k];
        }
        start = end;
    }

    order.resize(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = items[i].index;
    applyOrder(order);
}

void FileNode::sortChildren()
{
    std::vector<FileNode *> stack{this};
    while (!stack.empty()) {
        FileNode *node = stack.back();
        stack.pop_back();
        node->sortImmediateChildren();
        if (!node->family_)
            continue;
        const auto &kids = node->family_->children;
        // Reverse, so that the first child is sorted next (pre-order).
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if ((*it)->family_) {
                (*it)->family_->learnSelf(*it);
                stack.push_back(it->get());
            }
        }
    }
}

void FileNode::relinkDescendantParentPointers()
{
    learnOwnPointer(); // below this node the walk hands each node its pointer
    std::vector<FileNode *> stack{this};
    while (!stack.empty()) {
        FileNode *node = stack.back();
        stack.pop_back();
        NodeFamily *family = node->family_;
        if (!family)
            continue;
        const auto &kids = family->children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            FileNode *child = it->get();
            if (child->treeId_)
                MT_ASSERT_MAIN_THREAD();
            if (child->parentFamily_ != family) {
                family->retain();
                NodeFamily::release(child->parentFamily_);
                child->parentFamily_ = family;
            }
            if (child->family_) {
                child->family_->learnSelf(*it);
                stack.push_back(child);
            }
        }
    }
}

void FileNode::rebalanceChildren()
{
    if (size_ < 1 || !family_)
        return;
    const double total = double(size_);
    for (const FileNodePtr &child : family_->children)
        child->setFractionOfParent(double(child->size_) / total);
}

QString FileNode::formattedSize() const
{
    // The shared formatter belongs to the main thread; elsewhere each call
    // makes its own.
    if (isMainThread())
        return sharedSizeFormatter().string(size_);
    return SizeFormatter().string(size_);
}

std::optional<QString> FileNode::displayKind() const
{
    if (!mime_ || mime_->isEmpty())
        return std::nullopt;
    const QString mime = mime_->toLower();

    static const struct {
        const char *mime;
        const char *label;
    } exact[] = {
        {"application/vnd.google-apps.document", "Google Doc"},
        {"application/vnd.google-apps.spreadsheet", "Google Sheet"},
        {"application/vnd.google-apps.presentation", "Google Slides"},
        {"application/vnd.google-apps.form", "Google Form"},
        {"application/vnd.google-apps.drawing", "Google Drawing"},
        {"application/vnd.google-apps.site", "Google Site"},
        {"application/vnd.google-apps.shortcut", "Shortcut"},
        {"application/vnd.google-apps.map", "Google My Maps"},
        {"application/vnd.google-apps.script", "Apps Script"},
        {"application/pdf", "PDF"},
        {"text/plain", "Plain text"},
    };
    for (const auto &row : exact)
        if (mime == QLatin1String(row.mime))
            return QString::fromLatin1(row.label);

    static const struct {
        const char *prefix;
        const char *label;
    } prefixes[] = {
        {"image/", "Image"},
        {"video/", "Video"},
        {"audio/", "Audio"},
    };
    for (const auto &row : prefixes)
        if (mime.startsWith(QLatin1String(row.prefix)))
            return QString::fromLatin1(row.label);
    return mime;
}

} // namespace mt
