// Big-endian unsigned integers of 1 to 8 bytes, as the binary property-list format stores
// offsets and object references.
#pragma once

#include <QtEndian>

namespace mt::plist_internal {

inline quint64 readBigEndian(const uchar* p, int width)
{
    switch (width) {
    case 1: return p[0];
    case 2: return qFromBigEndian<quint16>(p);
    case 4: return qFromBigEndian<quint32>(p);
    case 8: return qFromBigEndian<quint64>(p);
    default: {
        quint64 v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    }
}

} // namespace mt::plist_internal
