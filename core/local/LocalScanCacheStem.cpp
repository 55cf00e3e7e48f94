/*
 * Turns a remote ID and a scan path into a cache key in one pass, touching no files or shared
 * state.
 */
#include "local/LocalScanCacheStem.h"

namespace mt::LocalScanCacheStem {

QString stem(QStringView remoteID, QStringView scanPath)
{
    QStringView rest = scanPath.trimmed();
    if (rest.isEmpty() || rest == u"/")
        return remoteID.toString();
    if (rest.startsWith(u'/'))
        rest = rest.sliced(1); // only one: further slashes stay
    if (rest.isEmpty())
        return remoteID.toString();
    QString out = remoteID.toString();
    // Room for the worst case, where every character is a slash and doubles.
    out.reserve(out.size() + 1 + rest.size() * 2);
    out += QLatin1Char('_');
    // A trailing slash is kept: "/media/" under "s3" gives "s3_media__", not "s3_media".
    for (QChar c : rest) {
        if (c == u'/')
            out += QLatin1String("__");
        else
            out += c;
    }
    return out;
}

} // namespace mt::LocalScanCacheStem
