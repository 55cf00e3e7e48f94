// CacheTextColumn: one text per node, stored back to back in a few large buffers.
//
// A snapshot of a million-node tree holds three text columns (names, provider
// IDs, MIME types). As a million separate strings they would cost a million heap
// blocks each, and the snapshot is taken on the main thread, where every
// millisecond counts. Here a column is a short list of segments, each one text
// buffer and one offset per entry; columns filled by several threads are joined
// by moving their segments, without copying text.
//
//   CacheTextColumn names;
//   names.push_back(u"docs");
//   QStringView first = names[0];            // valid until the column changes
//   for (QStringView name : names) ...
#pragma once

#include <QStringView>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace mt {

class CacheTextColumn
{
    struct Segment;

public:
    CacheTextColumn() = default;
    CacheTextColumn(const CacheTextColumn& other);
    CacheTextColumn& operator=(const CacheTextColumn& other);
    CacheTextColumn(CacheTextColumn&&) noexcept = default;
    CacheTextColumn& operator=(CacheTextColumn&&) noexcept = default;

    // Room for `count` more entries in the last segment.
    void reserve(size_t count);
    // Room for `units` UTF-16 code units of text in the last segment. Memory that
    // is reserved but never written costs no physical memory, so a generous guess
    // is cheap and saves copying the text as it grows. False when memory runs out.
    bool reserveText(size_t units);
    // Appends one entry. Returns false, appending nothing, when the segment's text
    // would exceed 2^32 - 1 code units, or memory runs out.
    bool push_back(QStringView text);
    // Appends every entry of `other`, taking over its buffers.
    void append(CacheTextColumn&& other);

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Entries the column holds without growing its offsets.
    size_t capacity() const;
    // Entry i, found by a binary search over the segments.
    QStringView operator[](size_t i) const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QStringView;

        const_iterator() = default;
        QStringView operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_segment == b.m_segment && a.m_index == b.m_index;
        }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

    private:
        friend class CacheTextColumn;
        const_iterator(const CacheTextColumn* column, size_t segment, size_t index);
        void skipEmpty();
        const CacheTextColumn* m_column = nullptr;
        size_t m_segment = 0;
        size_t m_index = 0;
    };
    using value_type = QStringView;

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, m_segments.size(), 0); }

private:
    struct Free {
        void operator()(char16_t* p) const { std::free(p); }
    };
    struct Segment {
        // Grown with realloc, which moves large blocks by remapping pages instead
        // of copying them.
        std::unique_ptr<char16_t[], Free> text;
        size_t textCapacity = 0;   // code units
        uint32_t textSize = 0;
        std::vector<uint32_t> ends;   // end offset of each entry
        size_t first = 0;             // index of the segment's first entry in the column

        QStringView at(size_t local) const
        {
            const uint32_t begin = local == 0 ? 0 : ends[local - 1];
            return QStringView(text.get() + begin, qsizetype(ends[local] - begin));
        }
        bool growText(size_t units);
    };

    Segment& last();

    std::vector<Segment> m_segments;
    size_t m_size = 0;
};

} // namespace mt
