#include "rclone/RcloneTreeMerge.h"
#include "platform/SaturatingMath.h"

#include "tree/NameCollation.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace mt::RcloneTreeMerge {

namespace {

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

namespace {

// Which child of `previous` each listed node replaces: the n-th entry of a
// name meets the n-th child of that name.
void planMatches(PreparedListing &listing, std::vector<FileNodePtr> previous)
{
    listing.previous = std::move(previous);
    listing.matchOf.assign(listing.names.size(), -1);
    const std::vector<FileNodePtr> &existing = listing.previous;
    if (existing.empty())
        return;
    // First child of each name, and for each child the next one of the same name.
    QHash<QString, qsizetype> nextOfName;
    nextOfName.reserve(qsizetype(existing.size()));
    std::vector<qsizetype> sameNameAfter(existing.size(), -1);
    for (qsizetype i = qsizetype(existing.size()) - 1; i >= 0; --i) {
        // A name seen for the first time reads 0 here; a name seen before
        // holds the index of a later child, always above i.
        qsizetype &first = nextOfName[existing[size_t(i)]->name()];
        if (first > i)
            sameNameAfter[size_t(i)] = first;
        first = i;
    }
    for (size_t k = 0; k < listing.names.size(); ++k) {
        auto it = nextOfName.find(listing.names[k]);
        if (it == nextOfName.end() || *it < 0)
            continue;
        listing.matchOf[k] = *it;
        *it = sameNameAfter[size_t(*it)];
    }
}

bool samePointers(const std::vector<FileNodePtr> &a, const std::vector<FileNodePtr> &b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(),
                         [](const FileNodePtr &x, const FileNodePtr &y) { return x.get() == y.get(); });
}

} // namespace

namespace {

// The order sortImmediateChildren gives `sizes`/`names` (indices into them):
// stable by size, larger first, then stable by collated name among equal sizes.
std::vector<uint32_t> sortingOrder(const std::vector<int64_t> &sizes, const std::vector<QString> &names)
{
    const size_t n = sizes.size();
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return sizes[a] > sizes[b]; });
    std::vector<uint32_t> run;
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && sizes[order[end]] == sizes[order[start]])
            ++end;
        if (end - start > 1) {
            run.assign(order.begin() + ptrdiff_t(start), order.begin() + ptrdiff_t(end));
            NameCollation::stableSortByName(names, run);
            std::copy(run.begin(), run.end(), order.begin() + ptrdiff_t(start));
        }
        start = end;
    }
    return order;
}

} // namespace

PreparedListing prepare(std::vector<RcloneEntry> entries, const QString &folderNodePath,
                        const QString &folderRemotePart, int scanMark, const FileNode *folder)
{
    PreparedListing out;
    const size_t count = entries.size();
    out.names.reserve(count);
    for (const RcloneEntry &e : entries)
        out.names.push_back(e.name);
    planMatches(out, folder ? folder->children() : std::vector<FileNodePtr>());

    // The folder's children after the merge, before sorting: each existing
    // child or the entry that replaces it, then the new entries in listing
    // order. Sorted here, the main thread needs no sort of its own; and the new
    // nodes, made in that order, lie in memory in the order the main thread
    // walks them.
    const std::vector<FileNodePtr> &previous = out.previous;
    std::vector<qsizetype> replacementOf(previous.size(), -1);
    for (size_t k = 0; k < count; ++k)
        if (out.matchOf[k] >= 0)
            replacementOf[size_t(out.matchOf[k])] = qsizetype(k);
    struct Member {
        qsizetype entry;    // index into entries, or -1
        qsizetype previous; // index into previous when entry is -1
    };
    std::vector<Member> members;
    members.reserve(previous.size() + count);
    for (size_t i = 0; i < previous.size(); ++i)
        members.push_back({replacementOf[i], replacementOf[i] >= 0 ? -1 : qsizetype(i)});
    for (size_t k = 0; k < count; ++k)
        if (out.matchOf[k] < 0)
            members.push_back({qsizetype(k), -1});
    std::vector<int64_t> sizes;
    std::vector<QString> memberNames;
    sizes.reserve(members.size());
    memberNames.reserve(members.size());
    for (const Member &m : members) {
        if (m.entry >= 0) {
            sizes.push_back(entries[size_t(m.entry)].nodeSize());
            memberNames.push_back(out.names[size_t(m.entry)]);
        } else {
            sizes.push_back(previous[size_t(m.previous)]->size());
            memberNames.push_back(previous[size_t(m.previous)]->name());
        }
    }
    const std::vector<uint32_t> order = sortingOrder(sizes, memberNames);

    out.nodes.resize(count);
    out.ordered.reserve(members.size());
    for (uint32_t index : order) {
        const Member &m = members[index];
        if (m.entry < 0) {
            out.ordered.push_back(previous[size_t(m.previous)]);
            continue;
        }
        RcloneEntry &e = entries[size_t(m.entry)];
        FileNodePtr node = FileNode::create(e.name, childNodePath(folderNodePath, e.name), e.isDir, e.nodeSize(),
                                            e.modifiedDate(), std::move(e.id), std::move(e.mimeType), {});
        node->setScanGeneration(scanMark);
        out.ordered.push_back(node);
        out.nodes[size_t(m.entry)] = std::move(node);
    }
    for (size_t k = 0; k < count; ++k)
        if (entries[k].isDir)
            out.folders.push_back({out.nodes[k], out.nodes[k]->path(), childRemotePart(folderRemotePart, entries[k].name)});
    return out;
}

std::vector<Subfolder> merge(const FileNodePtr &folder, PreparedListing &listing)
{
    if (listing.nodes.empty())
        return {};

    std::vector<FileNodePtr> kids;
    bool sorted = false;
    if (samePointers(folder->children(), listing.previous)) {
        kids = std::move(listing.ordered);
        sorted = true;
    } else {
        // The children changed since prepare: match again, here.
        planMatches(listing, folder->children());
        kids = listing.previous;
        for (size_t k = 0; k < listing.nodes.size(); ++k) {
            if (listing.matchOf[k] < 0)
                kids.push_back(listing.nodes[k]);
            else
                kids[size_t(listing.matchOf[k])] = listing.nodes[k];
        }
    }

    // One assignment, so observers hear of the folder once. The replaced
    // children live on in listing.previous: the caller decides where they are
    // freed.
    folder->setChildren(std::move(kids));
    if (!sorted)
        folder->sortImmediateChildren();
    for (const FileNodePtr &node : listing.nodes)
        node->setParent(folder);
    // A folder listed as a folder again keeps the old subtree until its own
    // listing comes.
    for (size_t k = 0; k < listing.nodes.size(); ++k) {
        const qsizetype index = listing.matchOf[k];
        if (index < 0)
            continue;
        const FileNodePtr &node = listing.nodes[k];
        const FileNode &previous = *listing.previous[size_t(index)];
        if (!previous.isDirectory() || !node->isDirectory() || previous.children().empty())
            continue;
        const std::vector<FileNodePtr> grandchildren = previous.children();
        node->setChildren(grandchildren);
        for (const FileNodePtr &g : grandchildren)
            g->setParent(node);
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

int64_t refreshSize(FileNode &node)
{
    if (!node.isDirectory())
        return 0;
    const int64_t before = node.size();
    const int64_t sum = sumOfChildren(node);
    if (sum != before)
        node.setSize(sum);
    return saturatingSub(sum, before);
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

void pruneStaleNodes(FileNode &node, int mark)
{
    std::vector<FileNode *> stack{&node};
    while (!stack.empty()) {
        FileNode *current = stack.back();
        stack.pop_back();
        const std::vector<FileNodePtr> &kids = current->children();
        const bool stale = std::any_of(kids.begin(), kids.end(),
                                       [&](const FileNodePtr &c) { return c->scanGeneration() != mark; });
        if (stale) {
            std::vector<FileNodePtr> kept;
            kept.reserve(kids.size());
            for (const FileNodePtr &c : kids)
                if (c->scanGeneration() == mark)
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
