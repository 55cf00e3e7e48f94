/*
 * Writes go to the last segment, made on first use: its text grows by realloc, and an end offset
 * per entry marks where that entry's text stops. Joining columns moves segments over and renumbers
 * them, so lookup by index relies on each segment's first index matching the number of entries
 * before it. Growing or joining can move or hand over buffers, which ends the life of views handed
 * out earlier.
 */
#include "cache/CacheTextColumn.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace mt {

CacheTextColumn::CacheTextColumn(const CacheTextColumn& other) : m_size(other.m_size)
{
    m_segments.reserve(other.m_segments.size());
    for (const Segment& from : other.m_segments) {
        Segment& to = m_segments.emplace_back();
        to.ends = from.ends;
        to.first = from.first;
        // A segment of only empty texts has offsets but no text; malloc(0) may return null, which
        // would pass for running out of memory.
        if (from.textSize == 0)
            continue;
        to.text.reset(static_cast<char16_t*>(std::malloc(from.textSize * sizeof(char16_t))));
        if (!to.text)
            throw std::bad_alloc();
        std::memcpy(to.text.get(), from.text.get(), from.textSize * sizeof(char16_t));
        to.textCapacity = to.textSize = from.textSize;
    }
}

CacheTextColumn& CacheTextColumn::operator=(const CacheTextColumn& other)
{
    // The copy is complete before it is moved in, so a bad_alloc leaves this column as it was.
    if (this != &other)
        *this = CacheTextColumn(other);
    return *this;
}

CacheTextColumn::Segment& CacheTextColumn::last()
{
    if (m_segments.empty()) {
        m_segments.emplace_back();
        m_segments.back().first = m_size;
    }
    return m_segments.back();
}

void CacheTextColumn::reserve(size_t count)
{
    Segment& s = last();
    s.ends.reserve(s.ends.size() + count);
}

bool CacheTextColumn::reserveText(size_t units)
{
    Segment& s = last();
    // Here units is the segment's total, text already stored included, whereas reserve() adds
    // count to the entries present.
    return units <= s.textCapacity || s.growText(units);
}

bool CacheTextColumn::Segment::growText(size_t units)
{
    const size_t capacity = std::min<size_t>(units, UINT32_MAX);
    auto* bigger = static_cast<char16_t*>(std::realloc(text.get(), capacity * sizeof(char16_t)));
    // A failed realloc leaves the old block valid and still owned by text. After success the old
    // pointer is dead, so it is released, not freed again.
    if (!bigger)
        return false;
    (void)text.release();
    text.reset(bigger);
    textCapacity = capacity;
    return true;
}

bool CacheTextColumn::push_back(QStringView value)
{
    Segment& s = m_segments.empty() ? last() : m_segments.back();
    const size_t length = size_t(value.size());
    const size_t needed = size_t(s.textSize) + length;
    if (needed > UINT32_MAX)
        return false;
    // Doubling keeps repeated appends cheap: with 4090 of 4096 units used, adding 10 needs 4100
    // and asks for 8192.
    if (needed > s.textCapacity && !s.growText(std::max<size_t>({needed, s.textCapacity * 2, 4096})))
        return false;
    s.ends.push_back(uint32_t(needed));   // may throw; the text is not yet counted
    if (length)
        std::memcpy(s.text.get() + s.textSize, value.utf16(), length * sizeof(char16_t));
    s.textSize = uint32_t(needed);
    ++m_size;
    return true;
}

void CacheTextColumn::append(CacheTextColumn&& other)
{
    for (Segment& segment : other.m_segments) {
        if (segment.ends.empty())
            continue;
        // Joining segments of 3 and 2 entries to a column of 5 gives them first = 5 and 8.
        segment.first = m_size;
        m_size += segment.ends.size();
        m_segments.push_back(std::move(segment));
    }
    other.m_segments.clear();
    other.m_size = 0;
}

size_t CacheTextColumn::capacity() const
{
    size_t total = 0;
    for (const Segment& s : m_segments)
        total += s.ends.capacity();
    return total;
}

QStringView CacheTextColumn::operator[](size_t i) const
{
    // Requires i < size(). With firsts 0, 3 and 5, index 4 stops at 5 and steps back to 3, local
    // entry 1. An empty segment sharing its first with the next one is passed over.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), i,
                               [](size_t index, const Segment& s) { return index < s.first; });
    const Segment& s = *(it - 1);
    return s.at(i - s.first);
}

CacheTextColumn::const_iterator::const_iterator(const CacheTextColumn* column, size_t segment, size_t index)
    : m_column(column), m_segment(segment), m_index(index)
{
    skipEmpty();
}

void CacheTextColumn::const_iterator::skipEmpty()
{
    const auto& segments = m_column->m_segments;
    // Running off the last entry ends at (segment count, 0), exactly what end() holds, so the
    // comparison stops the loop.
    while (m_segment < segments.size() && m_index >= segments[m_segment].ends.size()) {
        ++m_segment;
        m_index = 0;
    }
}

QStringView CacheTextColumn::const_iterator::operator*() const
{
    return m_column->m_segments[m_segment].at(m_index);
}

CacheTextColumn::const_iterator& CacheTextColumn::const_iterator::operator++()
{
    ++m_index;
    skipEmpty();
    return *this;
}

} // namespace mt
