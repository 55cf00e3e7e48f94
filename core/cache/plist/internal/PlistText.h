// The text rule shared by the binary property-list reader and writer.
#pragma once

#include <QtGlobal>

namespace mt::plist_internal {

constexpr bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// File names that are not valid UTF-8 carry each undecodable byte as the lone low surrogate
// U+DC80 + byte. Those must survive the cache, so they are the one exception to "surrogates
// come in pairs"; any other unpaired surrogate is damaged text.
constexpr bool isEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// True when the UTF-16 units unitAt(0) .. unitAt(count - 1) follow that rule.
template <typename UnitAt>
bool isStorableUtf16(qsizetype count, UnitAt unitAt)
{
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = unitAt(i);
        if (isHighSurrogate(unit)) {
            if (i + 1 >= count || !isLowSurrogate(unitAt(i + 1)))
                return false;
            ++i;
        } else if (isLowSurrogate(unit) && !isEscapedByte(unit)) {
            return false;
        }
    }
    return true;
}

} // namespace mt::plist_internal
