#include "rclone/RcloneTreeMerge.h"

#include "tree/NameCollation.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace mt::RcloneTreeMerge {

namespace {

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t diff;
    if (__builtin_sub_overflow(a, b, &diff))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return diff;
}

// The children's order: larger size first, equal sizes by collated name.
bool sortsBefore(const FileNode &a, const FileNode &b)
{
    if (a.size() != b.size())
        return a.size() > b.size();
    return NameCollation::compare(a.name(), b.name()) < 0;
}

} // namespace

QString childNodePath(const QString &parentNodePath, const QString &name)
{
    if (parentNodePath == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return parentNodePath + QLatin1Char('/') + name;
}

QString rootRemotePart(const QString &scanPath)
{
    qsizetype start = 0;
    qsizetype end = scanPath.size();
    while (start < end && scanPath[start] == u'/')
        ++start;
    while (end > start && scanPath[end - 1] == u'/')
        --end;
    return scanPath.mid(start, end - start);
}

QString childRemotePart(const QString &parentPart, const QString &name)
{
    if (parentPart.isEmpty())
        return name;
    return parentPart + QLatin1Char('/') + name;
}

PreparedListing prepare(std::vector<RcloneEntry> entries, const QString &folderNodePath,
                        const QString &folderRemotePart, int scanSession)
{
    PreparedListing out;
    out.nodes.reserve(entries.size());
    out.names.reserve(entries.size());
    for (RcloneEntry &e : entries) {
        QString nodePath = childNodePath(folderNodePath, e.name);
        FileNodePtr node = FileNode::create(e.name, nodePath, e.isDir, e.nodeSize(), e.modifiedDate(),
                                            std::move(e.id), std::move(e.mimeType), {});
        node->setScanGeneration(scanSession);
        if (e.isDir)
            out.folders.push_back({node, std::move(nodePath), childRemotePart(folderRemotePart, e.name)});
        out.names.push_back(std::move(e.name));
        out.nodes.push_back(std::move(node));
    }
    return out;
}

std::vector<Subfolder> merge(const FileNodePtr &folder, PreparedListing listing)
{
    if (listing.nodes.empty())
        return {};

    struct Takeover {
        FileNodePtr node;
        FileNodePtr previous; // held so its children outlive the swap
    };
    std::vector<Takeover> takeovers;
    std::vector<FileNodePtr> kids;

    {
        const std::vector<FileNodePtr> &existing = folder->children();
        kids = existing;
        if (!existing.empty()) {
            // First child of each name, and for each child the next one of the
            // same name: the n-th entry of a name meets the n-th child of it.
            QHash<QString, qsizetype> nextOfName;
            nextOfName.reserve(qsizetype(existing.size()));
            std::vector<qsizetype> sameNameAfter(existing.size(), -1);
            for (qsizetype i = qsizetype(existing.size()) - 1; i >= 0; --i) {
                // A name seen for the first time reads 0 here; a name seen
                // before holds the index of a later child, always above i.
                qsizetype &first = nextOfName[existing[size_t(i)]->name()];
                if (first > i)
                    sameNameAfter[size_t(i)] = first;
                first = i;
            }
            for (size_t k = 0; k < listing.nodes.size(); ++k) {
                FileNodePtr &node = listing.nodes[k];
                auto it = nextOfName.find(listing.names[k]);
                if (it == nextOfName.end() || *it < 0) {
                    kids.push_back(node);
                    continue;
                }
                const qsizetype index = *it;
                *it = sameNameAfter[size_t(index)];
                const FileNodePtr &previous = existing[size_t(index)];
                if (previous->isDirectory() && node->isDirectory() && !previous->children().empty())
                    takeovers.push_back({node, previous});
                kids[size_t(index)] = node;
            }
        } else {
            kids.insert(kids.end(), listing.nodes.begin(), listing.nodes.end());
        }
    }

    // One assignment, so observers hear of the folder once.
    folder->setChildren(std::move(kids));
    for (const FileNodePtr &node : listing.nodes)
        node->setParent(folder);
    for (const Takeover &t : takeovers) {
        std::vector<FileNodePtr> grandchildren = t.previous->children();
        t.node->setChildren(grandchildren);
        for (const FileNodePtr &g : grandchildren)
            g->setParent(t.node);
    }
    return std::move(listing.folders);
}

int64_t sumOfChildren(const FileNode &folder)
{
    int64_t sum = 0;
    for (const FileNodePtr &child : folder.children())
        sum = saturatingAdd(sum, child->size());
    return sum;
}

int64_t refreshAggregatedSize(FileNode &node)
{
    if (!node.isDirectory())
        return 0;
    const int64_t before = node.size();
    const int64_t sum = sumOfChildren(node);
    if (sum != before)
        node.setSize(sum);
    node.rebalanceChildren();
    node.sortImmediateChildren();
    return saturatingSub(sum, before);
}

void repositionChild(FileNode &parent, size_t &index)
{
    const std::vector<FileNodePtr> &kids = parent.children();
    if (index >= kids.size())
        return;
    const size_t n = kids.size() - 1; // the others
    const FileNode &moved = *kids[index];
    auto other = [&](size_t p) -> const FileNode & { return *kids[p < index ? p : p + 1]; };

    // Among the others (in order), those that sort strictly before the moved
    // child come first, those it sorts strictly before come last; between lie
    // its equals, which a stable sort leaves around it as they were.
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (sortsBefore(other(mid), moved))
            lo = mid + 1;
        else
            hi = mid;
    }
    const size_t lower = lo;
    hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (!sortsBefore(moved, other(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    const size_t upper = lo;
    const size_t target = std::clamp(index, lower, upper);
    if (target == index)
        return;

    std::vector<FileNodePtr> reordered = kids;
    if (target < index)
        std::rotate(reordered.begin() + ptrdiff_t(target), reordered.begin() + ptrdiff_t(index),
                    reordered.begin() + ptrdiff_t(index) + 1);
    else
        std::rotate(reordered.begin() + ptrdiff_t(index), reordered.begin() + ptrdiff_t(index) + 1,
                    reordered.begin() + ptrdiff_t(target) + 1);
    parent.setChildren(std::move(reordered));
    index = target;
}

void pruneStaleNodes(FileNode &node, int session)
{
    std::vector<FileNode *> stack{&node};
    while (!stack.empty()) {
        FileNode *current = stack.back();
        stack.pop_back();
        const std::vector<FileNodePtr> &kids = current->children();
        const bool stale = std::any_of(kids.begin(), kids.end(),
                                       [&](const FileNodePtr &c) { return c->scanGeneration() != session; });
        if (stale) {
            std::vector<FileNodePtr> kept;
            kept.reserve(kids.size());
            for (const FileNodePtr &c : kids)
                if (c->scanGeneration() == session)
                    kept.push_back(c);
            current->setChildren(std::move(kept));
        }
        for (const FileNodePtr &c : current->children())
            if (!c->children().empty())
                stack.push_back(c.get());
    }
}

void clearScanMarks(FileNode &node)
{
    std::vector<FileNode *> stack{&node};
    while (!stack.empty()) {
        FileNode *current = stack.back();
        stack.pop_back();
        current->setScanGeneration(0);
        for (const FileNodePtr &c : current->children())
            stack.push_back(c.get());
    }
}

void propagateSizes(FileNode &node)
{
    // Folders in pre-order; handled in reverse, every folder comes after all
    // of its descendants.
    std::vector<FileNode *> folders;
    std::vector<FileNode *> stack{&node};
    while (!stack.empty()) {
        FileNode *current = stack.back();
        stack.pop_back();
        if (!current->isDirectory())
            continue;
        folders.push_back(current);
        for (const FileNodePtr &c : current->children())
            if (c->isDirectory())
                stack.push_back(c.get());
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        FileNode &folder = **it;
        const int64_t sum = sumOfChildren(folder);
        if (sum != folder.size())
            folder.setSize(sum);
        folder.rebalanceChildren();
    }
}

} // namespace mt::RcloneTreeMerge
