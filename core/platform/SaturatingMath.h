// 64-bit byte totals that stop at the limits instead of wrapping. Totals past
// 2^63-1 bytes lie outside what the system models; wrapping would turn such a
// total negative, which every view and sort would then get wrong.
//
//   total = mt::saturatingAdd(total, child->size());
#pragma once

#include <cstdint>
#include <limits>

namespace mt {

constexpr int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

constexpr int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}

} // namespace mt
