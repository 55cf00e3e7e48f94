#include "cache/plist/BinaryPlistWriter.h"
#include "cache/plist/internal/ObjectKind.h"

#include "cache/plist/internal/PlistText.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace mt {

namespace {

using namespace plist_internal;  // object kinds

// The offset of a container until finish() writes it.
constexpr quint64 kPendingOffset = ~quint64(0);
// The tables of recent values grow with the file, from a size a small file fills quickly
// up to 256 KiB and 512 KiB, small enough to stay in cache.
constexpr std::size_t kFirstRecentSlots = 512;
constexpr std::size_t kMaxRecentNumberSlots = std::size_t(1) << 14;
constexpr std::size_t kMaxRecentTextSlots = std::size_t(1) << 16;
// Integers from -1 up to this limit are shared through a flat table indexed by value
// (16 MB at most, grown only as far as the largest value seen).
constexpr qint64 kSmallIntLimit = qint64(1) << 22;

// The smallest of 1, 2, 4 and 8 bytes that holds value.
int widthFor(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

void putBigEndian(uchar* p, quint64 value, int width)
{
    switch (width) {
    case 1: p[0] = uchar(value); break;
    case 2: qToBigEndian<quint16>(quint16(value), p); break;
    case 4: qToBigEndian<quint32>(quint32(value), p); break;
    default: qToBigEndian<quint64>(value, p); break;
    }
}

// The marker of a counted object, followed by the count as an integer object when the
// count does not fit the marker's low nibble. At most 10 bytes.
int putCountedMarker(uchar* p, quint8 kind, quint64 count)
{
    if (count < 15) {
        p[0] = uchar((kind << 4) | count);
        return 1;
    }
    p[0] = uchar((kind << 4) | 0x0F);
    const int width = widthFor(count);
    p[1] = uchar((KindInteger << 4) | std::countr_zero(unsigned(width)));
    putBigEndian(p + 2, count, width);
    return 2 + width;
}

// Integers take the smallest width that holds them; negative ones always take 8 bytes,
// as the usual writers do, because 1-, 2- and 4-byte integers are read as unsigned.
int putInteger(uchar* p, qint64 value)
{
    if (value < 0) {
        p[0] = uchar((KindInteger << 4) | 3);
        qToBigEndian<quint64>(quint64(value), p + 1);
        return 9;
    }
    const int width = widthFor(quint64(value));
    p[0] = uchar((KindInteger << 4) | std::countr_zero(unsigned(width)));
    putBigEndian(p + 1, quint64(value), width);
    return 1 + width;
}

// A hash of the encoded bytes for the sharing table, eight bytes at a time.
quint64 hashBytes(const char* p, qsizetype n)
{
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ull;
    quint64 h = kMul ^ quint64(n);
    while (n >= 8) {
        quint64 k;
        std::memcpy(&k, p, 8);
        h = std::rotl((h ^ k) * kMul, 29);
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        quint64 k = 0;
        std::memcpy(&k, p, std::size_t(n));
        h = std::rotl((h ^ k) * kMul, 29);
    }
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

} // namespace

BinaryPlistWriter::BinaryPlistWriter()
    : m_recentNumbers(kFirstRecentSlots, NumberSlot{0, 0, 0})
    , m_recentTexts(kFirstRecentSlots, 0)
{
    m_out.append("bplist00", 8);
}

BinaryPlistWriter::Ref BinaryPlistWriter::fail(BinaryPlistError error)
{
    if (m_error == BinaryPlistError::None)
        m_error = error;
    return kNoRef;
}

bool BinaryPlistWriter::ready()
{
    if (m_error != BinaryPlistError::None)
        return false;
    if (m_finished) {
        fail(BinaryPlistError::Misuse);
        return false;
    }
    return true;
}

BinaryPlistWriter::Ref BinaryPlistWriter::newObject(quint64 offset)
{
    if (m_offsets.size() >= quint64(kNoRef))
        return fail(BinaryPlistError::TooManyObjects);
    m_offsets.push_back(offset);
    return Ref(m_offsets.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::appendObject(const char* bytes, qsizetype size)
{
    const qsizetype at = m_out.size();
    const Ref ref = newObject(quint64(at));
    if (ref != kNoRef) {
        // resize() grows the buffer geometrically; append() would take the slower insert path.
        m_out.resize(at + size);
        std::memcpy(m_out.data() + at, bytes, std::size_t(size));
    }
    return ref;
}

uchar* BinaryPlistWriter::openTail(qsizetype maxSize)
{
    m_tail = m_out.size();
    m_out.resize(m_tail + maxSize);
    return reinterpret_cast<uchar*>(m_out.data()) + m_tail;
}

namespace {

quint64 mixNumber(quint64 bits, quint32 marker)
{
    quint64 h = bits ^ (quint64(marker) << 56) ^ 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

} // namespace

BinaryPlistWriter::Ref BinaryPlistWriter::addNumber(const uchar* encoded, int size, quint64 bits)
{
    // The marker and the 64 payload bits identify a number: integers have one width per
    // value, and reals, dates, negative and 16-byte integers have markers of their own.
    // Two slots per bucket, the most recently used first, so a frequent value is not lost
    // to the first other value that lands in its bucket.
    const quint32 marker = encoded[0];
    if (4 * m_offsets.size() > m_recentNumbers.size() && m_recentNumbers.size() < kMaxRecentNumberSlots)
        growRecentNumbers();
    NumberSlot* bucket = &m_recentNumbers[(mixNumber(bits, marker) & (m_recentNumbers.size() / 2 - 1)) * 2];
    auto matches = [&](const NumberSlot& slot) {
        return slot.refPlusOne != 0 && slot.bits == bits && slot.marker == marker;
    };
    if (matches(bucket[0]))
        return Ref(bucket[0].refPlusOne - 1);
    if (matches(bucket[1])) {
        std::swap(bucket[0], bucket[1]);
        return Ref(bucket[0].refPlusOne - 1);
    }
    const Ref ref = appendObject(reinterpret_cast<const char*>(encoded), size);
    if (ref != kNoRef) {
        bucket[1] = bucket[0];
        bucket[0] = NumberSlot{bits, ref + 1, marker};
    }
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::closeTail(qsizetype size)
{
    // Slots hold the upper half of the encoding's hash and the object number + 1 (0 =
    // empty); two per bucket, the most recently used first.
    m_out.resize(m_tail + size);
    const char* bytes = m_out.constData() + m_tail;
    const quint64 hash = hashBytes(bytes, size);
    if (4 * m_offsets.size() > m_recentTexts.size() && m_recentTexts.size() < kMaxRecentTextSlots)
        growRecentTexts();
    quint64* bucket = &m_recentTexts[(hash & (m_recentTexts.size() / 2 - 1)) * 2];
    auto matches = [&](quint64 slot) {
        if (slot == 0 || (slot >> 32) != (hash >> 32))
            return false;
        const quint64 offset = m_offsets[Ref((slot & 0xFFFFFFFFu) - 1)];
        // An equal encoding is an equal value of the same type. A shorter object with an
        // equal start cannot exist (the marker and count come first).
        return offset + quint64(size) <= quint64(m_tail)
               && std::memcmp(m_out.constData() + offset, bytes, std::size_t(size)) == 0;
    };
    const bool inFirst = matches(bucket[0]);
    if (inFirst || matches(bucket[1])) {
        if (!inFirst)
            std::swap(bucket[0], bucket[1]);
        m_out.resize(m_tail);
        return Ref((bucket[0] & 0xFFFFFFFFu) - 1);
    }
    const Ref ref = newObject(quint64(m_tail));
    if (ref == kNoRef) {
        m_out.resize(m_tail);
        return kNoRef;
    }
    bucket[1] = bucket[0];
    bucket[0] = (hash & 0xFFFFFFFF00000000ull) | (quint64(ref) + 1);
    return ref;
}

QByteArrayView BinaryPlistWriter::encodedCounted(Ref ref) const
{
    // Only for data and strings this writer encoded, so the layout is known to be sound.
    const auto* p = reinterpret_cast<const uchar*>(m_out.constData()) + m_offsets[ref];
    const quint8 kind = p[0] >> 4;
    quint64 count = p[0] & 0x0F;
    qsizetype head = 1;
    if (count == 0x0F) {
        const int width = 1 << (p[1] & 0x0F);
        count = 0;
        for (int i = 0; i < width; ++i)
            count = (count << 8) | p[2 + i];
        head = 2 + width;
    }
    const qsizetype size = head + qsizetype(count) * (kind == KindUtf16 ? 2 : 1);
    return QByteArrayView(reinterpret_cast<const char*>(p), size);
}

namespace {

// Moves the remembered values of a table of two-slot buckets into one eight times larger.
template <typename Slot, typename IsEmpty, typename Bucket>
void regrow(std::vector<Slot>& table, std::size_t maxSlots, Slot empty, IsEmpty isEmpty, Bucket bucketOf)
{
    std::vector<Slot> old(std::min(table.size() * 8, maxSlots), empty);
    old.swap(table);
    const std::size_t buckets = table.size() / 2;
    for (const Slot& slot : old) {
        if (isEmpty(slot))
            continue;
        Slot* bucket = &table[(bucketOf(slot) & (buckets - 1)) * 2];
        if (isEmpty(bucket[0]))
            bucket[0] = slot;
        else if (isEmpty(bucket[1]))
            bucket[1] = slot;
    }
}

} // namespace

void BinaryPlistWriter::growRecentNumbers()
{
    regrow(m_recentNumbers, kMaxRecentNumberSlots, NumberSlot{0, 0, 0},
           [](const NumberSlot& s) { return s.refPlusOne == 0; },
           [](const NumberSlot& s) { return mixNumber(s.bits, s.marker); });
}

void BinaryPlistWriter::growRecentTexts()
{
    // The slots keep only the upper half of each hash: the bucket comes from the lower
    // half, so the remembered objects are hashed again from the bytes written.
    regrow(m_recentTexts, kMaxRecentTextSlots, quint64(0), [](quint64 s) { return s == 0; },
           [this](quint64 s) {
               const QByteArrayView bytes = encodedCounted(Ref((s & 0xFFFFFFFFu) - 1));
               return hashBytes(bytes.data(), bytes.size());
           });
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBoolean(bool value)
{
    if (!ready())
        return kNoRef;
    Ref& shared = m_booleans[value ? 1 : 0];
    if (shared == kNoRef) {
        const char byte = value ? 0x09 : 0x08;
        shared = appendObject(&byte, 1);
    }
    return shared;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addInteger(qint64 value)
{
    if (!ready())
        return kNoRef;
    uchar buffer[9];
    if (value >= -1 && value < kSmallIntLimit) {
        const std::size_t slot = std::size_t(value + 1);
        if (slot >= m_smallInts.size()) {
            const std::size_t grown = std::min<std::size_t>(std::max<std::size_t>({slot + 1, 2 * m_smallInts.size(), 1024}),
                                                            std::size_t(kSmallIntLimit) + 1);
            m_smallInts.resize(grown, kNoRef);
        }
        Ref& shared = m_smallInts[slot];
        if (shared == kNoRef) {
            const int n = putInteger(buffer, value);
            shared = appendObject(reinterpret_cast<const char*>(buffer), n);
        }
        return shared;
    }
    const int n = putInteger(buffer, value);
    return addNumber(buffer, n, quint64(value));
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUnsignedInteger(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return addInteger(qint64(value));
    if (!ready())
        return kNoRef;
    // 2^63 and above do not fit the signed 8-byte form: 16 bytes, upper half zero.
    uchar buffer[17] = {};
    buffer[0] = uchar((KindInteger << 4) | 4);
    qToBigEndian<quint64>(value, buffer + 9);
    return addNumber(buffer, 17, value);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value)
{
    if (!ready())
        return kNoRef;
    uchar buffer[9];
    buffer[0] = uchar((KindReal << 4) | 3);
    const quint64 bits = std::bit_cast<quint64>(value);
    qToBigEndian<quint64>(bits, buffer + 1);
    return addNumber(buffer, 9, bits);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDate(double secondsSince2001)
{
    if (!ready())
        return kNoRef;
    uchar buffer[9];
    buffer[0] = uchar((KindDate << 4) | 3);
    const quint64 bits = std::bit_cast<quint64>(secondsSince2001);
    qToBigEndian<quint64>(bits, buffer + 1);
    return addNumber(buffer, 9, bits);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addData(QByteArrayView bytes)
{
    if (!ready())
        return kNoRef;
    const qsizetype n = bytes.size();
    uchar* p = openTail(10 + n);
    const int head = putCountedMarker(p, KindData, quint64(n));
    if (n > 0)
        std::memcpy(p + head, bytes.data(), std::size_t(n));
    return closeTail(head + n);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(QStringView text)
{
    if (!ready())
        return kNoRef;
    const qsizetype n = text.size();
    if (n == 0) {
        if (m_emptyString == kNoRef) {
            const char marker = char(KindAscii << 4);
            m_emptyString = appendObject(&marker, 1);
        }
        return m_emptyString;
    }
    const char16_t* units = text.utf16();
    char16_t seen = 0;
    for (qsizetype i = 0; i < n; ++i)
        seen |= units[i];
    if (seen < 0x80) {
        uchar* p = openTail(10 + n);
        const int head = putCountedMarker(p, KindAscii, quint64(n));
        for (qsizetype i = 0; i < n; ++i)
            p[head + i] = uchar(units[i]);
        return closeTail(head + n);
    }
    if (!plist_internal::isStorableUtf16(n, [units](qsizetype i) { return units[i]; }))
        return fail(BinaryPlistError::BadText);
    uchar* p = openTail(10 + 2 * n);
    const int head = putCountedMarker(p, KindUtf16, quint64(n));
    for (qsizetype i = 0; i < n; ++i)
        qToBigEndian<quint16>(units[i], p + head + 2 * i);
    return closeTail(head + 2 * n);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addArray(std::span<const Ref> elements)
{
    beginArray();
    for (const Ref ref : elements)
        append(ref);
    return endArray();
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDict(std::span<const Ref> keys, std::span<const Ref> values)
{
    if (m_error != BinaryPlistError::None)
        return kNoRef;
    if (m_arrayOpen || m_finished)
        return fail(BinaryPlistError::Misuse);
    if (keys.size() != values.size())
        return fail(BinaryPlistError::Misuse);
    for (const Ref key : keys) {
        if (!validRef(key))
            return fail(BinaryPlistError::BadRef);
        // A scalar's offset points at its marker; containers have none yet.
        const quint64 offset = m_offsets[key];
        const quint8 kind = offset == kPendingOffset ? quint8(KindArray) : quint8(uchar(m_out[qsizetype(offset)]) >> 4);
        if (kind != KindAscii && kind != KindUtf16)
            return fail(BinaryPlistError::BadKey);
    }
    for (const Ref value : values) {
        if (!validRef(value))
            return fail(BinaryPlistError::BadRef);
    }
    // Equal texts are not always one object, so keys are compared by their encoding,
    // which is canonical: equal texts have equal bytes.
    std::vector<QByteArrayView> sorted;
    sorted.reserve(keys.size());
    for (const Ref key : keys)
        sorted.push_back(encodedCounted(key));
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return fail(BinaryPlistError::DuplicateKey);

    const Ref ref = newObject(kPendingOffset);
    if (ref == kNoRef)
        return kNoRef;
    m_containers.push_back(Container{ref, true, m_pool.size(), keys.size()});
    m_pool.insert(m_pool.end(), keys.begin(), keys.end());
    m_pool.insert(m_pool.end(), values.begin(), values.end());
    return ref;
}

void BinaryPlistWriter::beginArray(quint64 expectedCount)
{
    if (m_error != BinaryPlistError::None)
        return;
    if (m_arrayOpen || m_finished) {
        fail(BinaryPlistError::Misuse);
        return;
    }
    m_arrayOpen = true;
    m_openArrayFirst = m_pool.size();
    // Growing by doubling would copy these vectors (tens of megabytes for a large tree)
    // and touch fresh pages more than once.
    if (expectedCount > 0 && expectedCount < quint64(kNoRef)) {
        auto makeRoom = [](auto& v, std::size_t more) {
            if (v.capacity() - v.size() < more)
                v.reserve(std::max(v.size() + more, 2 * v.capacity()));
        };
        makeRoom(m_pool, std::size_t(expectedCount));
        makeRoom(m_offsets, std::size_t(expectedCount) + 1);
    }
}

void BinaryPlistWriter::append(Ref element)
{
    if (m_error != BinaryPlistError::None)
        return;
    if (!m_arrayOpen) {
        fail(BinaryPlistError::Misuse);
        return;
    }
    if (!validRef(element)) {
        fail(BinaryPlistError::BadRef);
        return;
    }
    m_pool.push_back(element);
}

BinaryPlistWriter::Ref BinaryPlistWriter::endArray()
{
    if (m_error != BinaryPlistError::None)
        return kNoRef;
    if (!m_arrayOpen)
        return fail(BinaryPlistError::Misuse);
    m_arrayOpen = false;
    // The array gets its number only now, so it cannot be one of its own elements.
    const Ref ref = newObject(kPendingOffset);
    if (ref == kNoRef)
        return kNoRef;
    m_containers.push_back(Container{ref, false, m_openArrayFirst, m_pool.size() - m_openArrayFirst});
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::add(const PlistValue& value)
{
    using Type = PlistValue::Type;
    // Post-order with an explicit stack: a container is added once all its elements have
    // their references. Containers, strings and data met again (the same shared object)
    // reuse the reference they got the first time, so a value read from a file with much
    // sharing is written without expanding it.
    struct Frame
    {
        const PlistValue* value = nullptr;
        std::size_t next = 0;
        std::vector<Ref> keys;
        std::vector<Ref> refs;
    };
    struct PieceHash
    {
        std::size_t operator()(const std::pair<const void*, qsizetype>& p) const
        {
            return std::hash<const void*>()(p.first) ^ (std::size_t(p.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<const void*, Ref> containers;
    std::unordered_map<std::pair<const void*, qsizetype>, Ref, PieceHash> pieces;

    // Adds a scalar, or a container seen before; returns kNoRef with `pushed` set when a
    // new container needs a frame.
    std::vector<Frame> stack;
    auto visit = [&](const PlistValue& v, Ref& out) -> bool {
        switch (v.type()) {
        case Type::Boolean: out = addBoolean(*v.toBool()); return true;
        case Type::Integer:
            if (const std::optional<qint64> i = v.toInt64())
                out = addInteger(*i);
            else
                out = addUnsignedInteger(*v.toUInt64());
            return true;
        case Type::Real: out = addReal(*v.toReal()); return true;
        case Type::Date: out = addDate(*v.toDate()); return true;
        case Type::Data: {
            const QByteArray d = *v.toData();
            const std::pair<const void*, qsizetype> key{d.constData(), d.size()};
            if (auto it = pieces.find(key); it != pieces.end()) {
                out = it->second;
                return true;
            }
            out = addData(d);
            pieces.emplace(key, out);
            return true;
        }
        case Type::String: {
            const QString s = *v.toString();
            const std::pair<const void*, qsizetype> key{s.constData(), s.size()};
            if (auto it = pieces.find(key); it != pieces.end()) {
                out = it->second;
                return true;
            }
            out = addString(s);
            pieces.emplace(key, out);
            return true;
        }
        case Type::Array:
        case Type::Dict: {
            const void* id = v.type() == Type::Array ? static_cast<const void*>(v.asArray())
                                                     : static_cast<const void*>(v.asDict());
            if (auto it = containers.find(id); it != containers.end()) {
                out = it->second;
                return true;
            }
            Frame f;
            f.value = &v;
            if (const PlistValue::Dict* dict = v.asDict()) {
                f.keys.reserve(dict->size());
                for (const PlistValue::DictEntry& e : *dict)
                    f.keys.push_back(addString(e.first));
                f.refs.reserve(dict->size());
            } else {
                f.refs.reserve(v.asArray()->size());
            }
            stack.push_back(std::move(f));
            return false;
        }
        }
        return true;
    };

    Ref result = kNoRef;
    if (visit(value, result))
        return m_error == BinaryPlistError::None ? result : kNoRef;
    while (!stack.empty() && m_error == BinaryPlistError::None) {
        Frame& f = stack.back();
        const PlistValue::Array* array = f.value->asArray();
        const PlistValue::Dict* dict = f.value->asDict();
        const std::size_t count = array ? array->size() : dict->size();
        if (f.next < count) {
            const PlistValue& child = array ? (*array)[f.next] : (*dict)[f.next].second;
            Ref ref = kNoRef;
            if (visit(child, ref)) {
                // `f` may dangle only when visit pushed; it did not.
                f.refs.push_back(ref);
                ++f.next;
            }
            continue;
        }
        const Ref ref = array ? addArray(f.refs) : addDict(f.keys, f.refs);
        containers.emplace(array ? static_cast<const void*>(array) : static_cast<const void*>(dict), ref);
        stack.pop_back();
        if (stack.empty()) {
            result = ref;
            break;
        }
        stack.back().refs.push_back(ref);
        ++stack.back().next;
    }
    return m_error == BinaryPlistError::None ? result : kNoRef;
}

std::optional<QByteArray> BinaryPlistWriter::finish(Ref top)
{
    if (m_error == BinaryPlistError::None && (m_arrayOpen || m_finished))
        fail(BinaryPlistError::Misuse);
    if (m_error == BinaryPlistError::None && !validRef(top))
        fail(BinaryPlistError::BadRef);
    if (m_error != BinaryPlistError::None)
        return std::nullopt;
    m_finished = true;

    const quint64 objectCount = m_offsets.size();
    const int refSize = widthFor(objectCount - 1);

    // Container bodies: now that the object count fixes the reference width.
    for (const Container& c : m_containers) {
        m_offsets[c.ref] = quint64(m_out.size());
        const quint64 refCount = c.isDict ? 2 * c.count : c.count;
        const qsizetype at = m_out.size();
        m_out.resize(at + 10 + qsizetype(refCount) * refSize);
        auto* p = reinterpret_cast<uchar*>(m_out.data()) + at;
        const int head = putCountedMarker(p, c.isDict ? KindDict : KindArray, c.count);
        p += head;
        const Ref* refs = m_pool.data() + c.first;
        switch (refSize) {
        case 1:
            for (quint64 i = 0; i < refCount; ++i)
                p[i] = uchar(refs[i]);
            break;
        case 2:
            for (quint64 i = 0; i < refCount; ++i)
                qToBigEndian<quint16>(quint16(refs[i]), p + 2 * i);
            break;
        default:
            for (quint64 i = 0; i < refCount; ++i)
                qToBigEndian<quint32>(refs[i], p + 4 * i);
            break;
        }
        m_out.resize(at + head + qsizetype(refCount) * refSize);
    }
    std::vector<Ref>().swap(m_pool);
    std::vector<Ref>().swap(m_smallInts);
    std::vector<NumberSlot>().swap(m_recentNumbers);
    std::vector<quint64>().swap(m_recentTexts);

    // Every offset is below the table's own offset, so sizing from it covers them all.
    const quint64 tableOffset = quint64(m_out.size());
    const int offsetSize = widthFor(tableOffset);
    const qsizetype tableAt = m_out.size();
    m_out.resize(tableAt + qsizetype(objectCount) * offsetSize + 32);
    auto* p = reinterpret_cast<uchar*>(m_out.data()) + tableAt;
    for (quint64 i = 0; i < objectCount; ++i)
        putBigEndian(p + i * quint64(offsetSize), m_offsets[i], offsetSize);
    uchar* trailer = p + objectCount * quint64(offsetSize);
    std::memset(trailer, 0, 6);   // unused bytes and sort version
    trailer[6] = uchar(offsetSize);
    trailer[7] = uchar(refSize);
    qToBigEndian<quint64>(objectCount, trailer + 8);
    qToBigEndian<quint64>(top, trailer + 16);
    qToBigEndian<quint64>(tableOffset, trailer + 24);
    return std::move(m_out);
}

std::optional<QByteArray> BinaryPlistWriter::write(const PlistValue& value, BinaryPlistError* error)
{
    BinaryPlistWriter writer;
    const Ref top = writer.add(value);
    std::optional<QByteArray> bytes = writer.finish(top);
    if (error)
        *error = writer.error();
    return bytes;
}

} // namespace mt
