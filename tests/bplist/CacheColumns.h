// CacheColumns: a cache-shaped record (a top dictionary of ten keys whose values are long
// columns of scalars) for the writer and interoperability tests, with a streaming encoder
// written the way the cache encoder uses BinaryPlistWriter.
#pragma once

#include "cache/plist/BinaryPlistWriter.h"
#include "cache/plist/PlistValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace mt::test {

struct CacheColumns
{
    QString rootPath;
    QString rootName;
    QList<QString> names;
    QList<qint32> parents;
    QList<bool> isDirs;
    QList<qint64> sizes;
    QList<double> modTimes;
    QList<QString> pids;
    QList<QString> mimes;

    // A deterministic pseudo-random record of n nodes: repeated, accented and emoji names
    // (and names with lone surrogates U+DC80..U+DCFF when withEscapedBytes), parents before
    // their nodes, sizes past 2^32, times with fractions and zeros, mostly empty IDs and
    // MIME types.
    static CacheColumns generate(int n, bool withEscapedBytes);

    std::optional<QByteArray> encode(BinaryPlistError* error = nullptr) const;
    PlistValue toValue() const;
};

} // namespace mt::test
