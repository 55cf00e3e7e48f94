// The object kinds of a binary property list: the high nibble of each object's
// marker byte. Shared by the reader and the writer so both speak one table.
#pragma once

#include <QtGlobal>

namespace mt::plist_internal {

enum Kind : quint8 {
    KindSimple = 0x0,   // 0x08 false, 0x09 true (0x00 null and 0x0F fill are refused)
    KindInteger = 0x1,
    KindReal = 0x2,
    KindDate = 0x3,
    KindData = 0x4,
    KindAscii = 0x5,
    KindUtf16 = 0x6,
    KindArray = 0xA,
    KindDict = 0xD,
};

} // namespace mt::plist_internal
