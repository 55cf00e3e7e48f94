// CacheV2: the record of a "<stem>.cache" file, a binary property list (before
// compression) of one dictionary with ten keys, each column one array:
//
//   "v" integer 2 · "rp" root path · "rn" root name · "nm" names · "pr" parent
//   indices (signed 32-bit, -1 for the root) · "di" folder flags · "sz" sizes ·
//   "mt" times (seconds since 2001-01-01 UTC, 0 = none) · "pi" provider IDs and
//   "mi" MIME types ("" = none)
//
// Writing streams the snapshot's columns straight into the property list; reading
// keeps the property list's bytes and decodes each entry while the tree is built,
// so no second copy of a million-entry record is ever held.
//
//   std::optional<QByteArray> plist = mt::CacheV2::encode(snapshot);
//   if (auto record = mt::CacheV2::decode(*plist))
//       mt::FileNodePtr root = record->toFileNode([](double f) { ... });
#pragma once

#include "cache/CacheSnapshot.h"
#include "cache/plist/BinaryPlistReader.h"
#include "tree/FileNode.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace mt {

class CacheV2
{
public:
    static constexpr qint64 kVersion = 2;

    // Every node gets its full path, and a folder keeps its own copy, so a record
    // describing a chain thousands of levels deep would need memory and time that
    // grow with the square of its size. The paths built from one record may add
    // up to this many characters per byte of its property list (at least
    // kMinPathBudget); real trees need a few characters per byte at most, so only
    // such hostile chains are refused.
    static constexpr qint64 kPathCharsPerByte = 16;
    static constexpr qint64 kMinPathBudget = qint64(64) << 20;

    // The record made from `snapshot` (version 2) as a binary property list, or
    // nullopt when the property-list encoding fails.
    static std::optional<QByteArray> encode(const CacheSnapshot& snapshot);

    // The record in a binary property list: all ten keys must be present, "v" an
    // integer, "rp" and "rn" strings and the other eight arrays. The arrays' entries
    // are checked as toFileNode reads them.
    static std::optional<CacheV2> decode(QByteArray plist);

    qint64 version() const { return m_version; }
    QString rootPath() const { return m_rootPath; }
    QString rootName() const { return m_rootName; }   // stored, but the root is named by "nm"[0]
    quint64 count() const { return m_names.count(); }

    // The tree the record describes: node i is made from entry i of each column and
    // appended to the children of its parent; node 0 is returned. Nodes whose parent
    // index is negative (other than the root) are left out. Returns null when the
    // record is unreadable: no names, columns of unequal length, a parent index that
    // is not an earlier node or outside 32 bits, an entry of the wrong type, or
    // paths beyond the budget above.
    // `onProgress` (may be empty) gets i / count about 20 times, all below 1, on the
    // calling thread. Parent links are not set and the children are not sorted.
    // A large record is built by a few threads at once.
    FileNodePtr toFileNode(const std::function<void(double)>& onProgress = {}) const;

private:
    struct BuildState;
    class EntryBuilder;
    class TaskRunner;
    CacheV2() = default;
    FileNodePtr build(const std::function<void(double)>& onProgress) const;

    std::optional<BinaryPlistReader> m_reader;
    qsizetype m_plistBytes = 0;
    qint64 m_version = 0;
    QString m_rootPath;
    QString m_rootName;
    PlistRefs m_names, m_parents, m_isDirs, m_sizes, m_modTimes, m_pids, m_mimes;
};

} // namespace mt
