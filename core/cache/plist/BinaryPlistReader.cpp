/*
 * Answers questions about a binary property list directly from its bytes, by object number, and
 * can convert an object with all it contains into a PlistValue. open() checks the header, the
 * trailer and each offset table entry once; locate() then decodes one object's marker and proves
 * that its payload fits, and the accessors rely on that. Text, references and 16-byte integers are
 * checked only when they are used, so a successful open() does not mean that each object is
 * usable. Payload pointers and reference lists point into the reader's own byte buffer. parse()
 * runs open() and then toValue() on the top object.
 */
#include "cache/plist/BinaryPlistReader.h"
#include "cache/plist/internal/ObjectKind.h"

#include "cache/plist/internal/PlistText.h"

#include <QSet>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace mt {

namespace {

using namespace plist_internal;  // object kinds

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;
// A header, a one-byte object, a one-byte offset entry and the trailer.
constexpr qsizetype kMinimumSize = kHeaderSize + 1 + 1 + kTrailerSize;

using plist_internal::readBigEndian;

} // namespace

// ---------------------------------------------------------------------------------------
// PlistRefs

PlistRefs::PlistRefs(const uchar* refs, quint64 count, int width)
    : m_refs(refs)
    , m_count(count)
    , m_width(width)
{
}

// ---------------------------------------------------------------------------------------
// Locating objects

// One object as located in the bytes: its marker split into kind and low nibble, its count
// (elements, bytes or UTF-16 units; for fixed-size kinds the payload size) and where its
// payload starts. locate() guarantees the whole payload lies inside the object area.
struct BinaryPlistReader::Object
{
    quint8 kind = 0;
    quint8 low = 0;
    quint64 count = 0;
    // Points into the reader's buffer and owns nothing, so an Object must not outlive the bytes it
    // was located in.
    const uchar* payload = nullptr;
};

// Checks the layout from the outside in: length, header, trailer, table position, table entries.
// Each step relies on the one before, so their order matters. The error pointer may be null; when
// given, it is written on success as well as on failure.
std::optional<BinaryPlistReader> BinaryPlistReader::open(QByteArray bytes, BinaryPlistError* error)
{
    auto fail = [error](BinaryPlistError e) -> std::optional<BinaryPlistReader> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    const qsizetype size = bytes.size();
    // The minimum is 8 + 1 + 1 + 32 = 42 bytes. This test must come first, because it keeps the
    // header comparison and the step back to the trailer inside the buffer.
    if (size < kMinimumSize)
        return fail(BinaryPlistError::TooShort);
    const auto* base = reinterpret_cast<const uchar*>(bytes.constData());
    if (std::memcmp(base, "bplist00", kHeaderSize) != 0)
        return fail(BinaryPlistError::BadHeader);

    // The trailer is found from the end of the file. Its first six bytes are not examined; the two
    // one-byte sizes follow, then three big-endian 64-bit fields.
    const uchar* trailer = base + size - kTrailerSize;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 objectCount = qFromBigEndian<quint64>(trailer + 8);
    const quint64 topObject = qFromBigEndian<quint64>(trailer + 16);
    const quint64 tableOffset = qFromBigEndian<quint64>(trailer + 24);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0
        || topObject >= objectCount)
        return fail(BinaryPlistError::BadTrailer);

    // The table lies between the object area (at least one byte) and the trailer. Written
    // as divisions so that hostile 64-bit fields cannot overflow.
    const quint64 tableLimit = quint64(size - kTrailerSize);
    // The upper bound on tableOffset must be tested before the subtraction, which is unsigned and
    // would wrap. In a 42-byte file tableLimit is 10; with the table at 9 and one-byte entries,
    // (10 - 9) / 1 allows one object. Unused bytes between the table and the trailer are accepted.
    if (tableOffset < quint64(kHeaderSize + 1) || tableOffset > tableLimit
        || objectCount > (tableLimit - tableOffset) / quint64(offsetSize))
        return fail(BinaryPlistError::BadOffsetTable);

    const uchar* table = base + tableOffset;
    // Checking each entry here lets locate() read a marker byte without a test of its own. The
    // loop is bounded by the file size, since the whole table is known to fit. Entries may share
    // an offset or come in any order.
    for (quint64 i = 0; i < objectCount; ++i) {
        const quint64 offset = readBigEndian(table + i * quint64(offsetSize), offsetSize);
        if (offset < quint64(kHeaderSize) || offset >= tableOffset)
            return fail(BinaryPlistError::BadOffset);
    }

    BinaryPlistReader reader;
    reader.m_bytes = std::move(bytes);
    // Taken from m_bytes after the move, since the parameter no longer holds the data.
    reader.m_base = reinterpret_cast<const uchar*>(reader.m_bytes.constData());
    reader.m_offsetTable = reader.m_base + tableOffset;
    reader.m_objectAreaEnd = tableOffset;
    reader.m_objectCount = objectCount;
    reader.m_topObject = topObject;
    reader.m_offsetSize = offsetSize;
    reader.m_refSize = refSize;
    if (error)
        *error = BinaryPlistError::None;
    // Moving the reader hands over the QByteArray's buffer without relocating it, so m_base and
    // m_offsetTable still point at the right bytes.
    return reader;
}

// Turns an object number into an Object. The number is range-checked here, so callers can pass
// references straight from the file. On failure `out` may be partly filled and must not be used.
BinaryPlistError BinaryPlistReader::locate(quint64 object, Object& out) const
{
    if (object >= m_objectCount)
        return BinaryPlistError::BadRef;
    quint64 at = readBigEndian(m_offsetTable + object * quint64(m_offsetSize), m_offsetSize);
    // open() checked 8 <= at < m_objectAreaEnd; from here on every read is checked against
    // the bytes left before the offset table.
    const quint8 marker = m_base[at++];
    out.kind = marker >> 4;
    out.low = marker & 0x0F;
    quint64 payloadSize = 0;
    // `at` now stands just past the marker and is at most m_objectAreaEnd. Each later step keeps
    // it so, which is why the unsigned subtractions below cannot wrap.
    switch (out.kind) {
    case KindSimple:
        // Of the simple objects only false (0x8) and true (0x9) are accepted; they have no
        // payload.
        if (out.low != 0x8 && out.low != 0x9)
            return BinaryPlistError::BadMarker;
        out.count = 0;
        break;
    case KindInteger:
        if (out.low > 4)
            return BinaryPlistError::BadMarker;
        // The low nibble is the power of two of the byte count: 0 gives 1 byte, 3 gives 8 and 4
        // gives 16.
        out.count = payloadSize = quint64(1) << out.low;
        break;
    case KindReal:
        // Only 4-byte (1 << 2) and 8-byte (1 << 3) floating point numbers can be decoded by the
        // accessors.
        if (out.low != 2 && out.low != 3)
            return BinaryPlistError::BadMarker;
        out.count = payloadSize = quint64(1) << out.low;
        break;
    case KindDate:
        if (out.low != 3)
            return BinaryPlistError::BadMarker;
        out.count = payloadSize = 8;
        break;
    case KindData:
    case KindAscii:
    case KindUtf16:
    case KindArray:
    case KindDict: {
        quint64 count = out.low;
        // Counts from 0 to 14 sit in the nibble itself; 15 only announces a separate count, so a
        // string of exactly 15 characters needs the longer form too.
        if (out.low == 0x0F) {
            // The count follows as a whole integer object of 1, 2, 4 or 8 bytes.
            if (at >= m_objectAreaEnd)
                return BinaryPlistError::Overrun;
            const quint8 countMarker = m_base[at++];
            if ((countMarker >> 4) != KindInteger || (countMarker & 0x0F) > 3)
                return BinaryPlistError::BadMarker;
            const int width = 1 << (countMarker & 0x0F);
            if (m_objectAreaEnd - at < quint64(width))
                return BinaryPlistError::Overrun;
            count = readBigEndian(m_base + at, width);
            at += quint64(width);
            if (width == 8 && (count >> 63) != 0)
                return BinaryPlistError::BadMarker;   // a negative count
        }
        quint64 unit = 1;
        if (out.kind == KindUtf16)
            unit = 2;
        else if (out.kind == KindArray)
            unit = quint64(m_refSize);
        else if (out.kind == KindDict)
            unit = 2 * quint64(m_refSize);
        // Dividing the space left avoids an overflow in count * unit. With 10 bytes left and
        // 2-byte references a dictionary entry takes 4 bytes, so at most 2 entries fit. Passing
        // this test also bounds the count by the file size, which later casts to qsizetype and the
        // reserve() calls depend on.
        if (count > (m_objectAreaEnd - at) / unit)
            return BinaryPlistError::Overrun;
        out.count = count;
        payloadSize = count * unit;
        break;
    }
    default:
        return BinaryPlistError::BadMarker;
    }
    // This is the bounds check for integers, reals and dates; the counted kinds have already
    // passed theirs.
    if (m_objectAreaEnd - at < payloadSize)
        return BinaryPlistError::Overrun;
    out.payload = m_base + at;
    return BinaryPlistError::None;
}

// Judges by the marker and the payload bounds only: an object reported as a String can still fail
// in string() when its text is invalid.
std::optional<PlistValue::Type> BinaryPlistReader::type(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None)
        return std::nullopt;
    switch (o.kind) {
    case KindSimple: return PlistValue::Type::Boolean;
    case KindInteger: return PlistValue::Type::Integer;
    case KindReal: return PlistValue::Type::Real;
    case KindDate: return PlistValue::Type::Date;
    case KindData: return PlistValue::Type::Data;
    case KindAscii:
    case KindUtf16: return PlistValue::Type::String;
    case KindArray: return PlistValue::Type::Array;
    // locate() lets no other kind through, so what remains here is a dictionary.
    default: return PlistValue::Type::Dict;
    }
}

// ---------------------------------------------------------------------------------------
// Scalars

std::optional<bool> BinaryPlistReader::boolean(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindSimple)
        return std::nullopt;
    // locate() has already limited the nibble to 0x8 and 0x9, so anything but 0x9 is false.
    return o.low == 0x9;
}

namespace {

// A located integer object as a value in -2^63 .. 2^64 - 1: the low 64 bits and whether
// the value is negative. False when a 16-byte integer lies outside that range.
bool readInteger(const uchar* payload, quint8 low, quint64& bits, bool& negative)
{
    // `low` comes from locate() and is at most 4, so the default branch handles exactly the
    // 16-byte form.
    switch (low) {
    case 0:
    case 1:
    case 2:
        // 1-, 2- and 4-byte integers are unsigned.
        bits = readBigEndian(payload, 1 << low);
        negative = false;
        return true;
    case 3:
        // Unlike the shorter widths, 8 bytes are read as two's complement: eight 0xFF bytes mean
        // -1, while four of them mean 4294967295.
        bits = qFromBigEndian<quint64>(payload);
        negative = (bits >> 63) != 0;
        return true;
    default: {
        const quint64 high = qFromBigEndian<quint64>(payload);
        bits = qFromBigEndian<quint64>(payload + 8);
        // With a zero upper half, the lower half is a plain unsigned number, so values up to 2^64
        // - 1 can be expressed.
        if (high == 0) {
            negative = false;
            return true;
        }
        // A sign extension of a negative int64 is still in range.
        if (high == ~quint64(0) && (bits >> 63) != 0) {
            negative = true;
            return true;
        }
        // An upper half of all ones over a lower half of 0x7FFFFFFFFFFFFFFF, for instance, is
        // -2^63 - 1, one below the range.
        return false;
    }
    }
}

} // namespace

std::optional<qint64> BinaryPlistReader::integer(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindInteger)
        return std::nullopt;
    quint64 bits = 0;
    bool negative = false;
    if (!readInteger(o.payload, o.low, bits, negative))
        return std::nullopt;
    // Only the 16-byte form gets here with the top bit set and `negative` false; in an 8-byte
    // integer that bit makes the value negative.
    if (!negative && (bits >> 63) != 0)
        return std::nullopt;   // 2^63 or more
    return qint64(bits);
}

// Covers 0 to 2^64 - 1. A negative number gives no value rather than its wrapped bits.
std::optional<quint64> BinaryPlistReader::unsignedInteger(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindInteger)
        return std::nullopt;
    quint64 bits = 0;
    bool negative = false;
    if (!readInteger(o.payload, o.low, bits, negative) || negative)
        return std::nullopt;
    return bits;
}

std::optional<double> BinaryPlistReader::real(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindReal)
        return std::nullopt;
    // A 4-byte real is widened to double, which is exact for each finite float.
    if (o.low == 2)
        return double(std::bit_cast<float>(qFromBigEndian<quint32>(o.payload)));
    return std::bit_cast<double>(qFromBigEndian<quint64>(o.payload));
}

std::optional<double> BinaryPlistReader::date(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindDate)
        return std::nullopt;
    // The stored double is returned as it is, with no conversion to a calendar date and no check
    // that it is finite.
    return std::bit_cast<double>(qFromBigEndian<quint64>(o.payload));
}

std::optional<QByteArray> BinaryPlistReader::data(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindData)
        return std::nullopt;
    // This QByteArray constructor copies the bytes, so the result may outlive the reader.
    return QByteArray(reinterpret_cast<const char*>(o.payload), qsizetype(o.count));
}

// Expects an Object of one of the two string kinds; anything other than KindAscii is read as
// UTF-16. `out` is assigned only on success.
BinaryPlistError BinaryPlistReader::decodeText(const Object& o, QString& out) const
{
    // Decoded straight into the string's own buffer: one allocation, one pass.
    if (o.count == 0) {
        out = QString();
        return BinaryPlistError::None;
    }
    const qsizetype n = qsizetype(o.count);
    if (o.kind == KindAscii) {
        QString s(n, Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(s.data());
        uchar seen = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // Collects the bits of all bytes so that one test after the loop finds any non-ASCII
            // byte: 0x41 | 0xC3 is 0xC3, and its 0x80 bit is set. The loop itself needs no branch.
            seen |= o.payload[i];
            d[i] = o.payload[i];
        }
        if (seen & 0x80)
            return BinaryPlistError::BadText;
        out = std::move(s);
        return BinaryPlistError::None;
    }
    QString s(n, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    // The payload can start at an odd address. qFromBigEndian on a pointer has no alignment
    // requirement, so the units are read that way and not through a char16_t pointer.
    for (qsizetype i = 0; i < n; ++i)
        d[i] = qFromBigEndian<quint16>(o.payload + 2 * i);
    if (!plist_internal::isStorableUtf16(n, [d](qsizetype i) { return d[i]; }))
        return BinaryPlistError::BadText;
    out = std::move(s);
    return BinaryPlistError::None;
}

std::optional<QString> BinaryPlistReader::string(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || (o.kind != KindAscii && o.kind != KindUtf16))
        return std::nullopt;
    QString s;
    if (decodeText(o, s) != BinaryPlistError::None)
        return std::nullopt;
    return s;
}

// Compares a stored key with `text` without building a QString. The caller must look at `valid`
// first, because false is returned both for a different key and for a damaged one.
bool BinaryPlistReader::textEquals(const Object& o, QStringView text, bool& valid) const
{
    // Validates the whole key even when the lengths already differ: a damaged key anywhere
    // in a dictionary makes the dictionary unusable.
    const qsizetype n = qsizetype(o.count);
    // Starting from the length comparison also guards text[i] below: when the lengths differ,
    // `equal` is false and `text` is never indexed.
    bool equal = n == text.size();
    if (o.kind == KindAscii) {
        uchar seen = 0;
        for (qsizetype i = 0; i < n; ++i) {
            seen |= o.payload[i];
            if (equal && text[i].unicode() != o.payload[i])
                equal = false;
        }
        valid = (seen & 0x80) == 0;
        return valid && equal;
    }
    auto unitAt = [&o](qsizetype i) { return char16_t(qFromBigEndian<quint16>(o.payload + 2 * i)); };
    valid = plist_internal::isStorableUtf16(n, unitAt);
    // Validity is already settled for the whole key, so this loop may stop at the first
    // difference.
    for (qsizetype i = 0; equal && i < n; ++i) {
        if (text[i].unicode() != unitAt(i))
            equal = false;
    }
    return valid && equal;
}

// ---------------------------------------------------------------------------------------
// Containers

std::optional<PlistRefs> BinaryPlistReader::arrayElements(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindArray)
        return std::nullopt;
    // The references are handed out unchecked; one beyond the object count shows up as BadRef when
    // it reaches locate().
    return PlistRefs(o.payload, o.count, m_refSize);
}

std::optional<PlistDictRefs> BinaryPlistReader::dictEntries(quint64 object) const
{
    Object o;
    if (locate(object, o) != BinaryPlistError::None || o.kind != KindDict)
        return std::nullopt;
    // All key references come first, then all value references. With 3 entries and 2-byte
    // references the keys take payload bytes 0 to 5 and the values bytes 6 to 11; entry i pairs
    // the i-th of each.
    return PlistDictRefs{PlistRefs(o.payload, o.count, m_refSize),
                         PlistRefs(o.payload + o.count * quint64(m_refSize), o.count, m_refSize)};
}

// Scans all keys even after a match, so that a later duplicate or damaged key is still noticed. An
// absent key, a damaged dictionary and an object that is not a dictionary all give nullopt.
std::optional<quint64> BinaryPlistReader::dictValue(quint64 dict, QStringView key) const
{
    const std::optional<PlistDictRefs> entries = dictEntries(dict);
    if (!entries)
        return std::nullopt;
    std::optional<quint64> found;
    for (quint64 i = 0; i < entries->keys.count(); ++i) {
        Object k;
        if (locate(entries->keys.at(i), k) != BinaryPlistError::None
            || (k.kind != KindAscii && k.kind != KindUtf16))
            return std::nullopt;
        bool valid = false;
        const bool match = textEquals(k, key, valid);
        if (!valid)
            return std::nullopt;
        if (match) {
            if (found)
                return std::nullopt;   // the key twice: which value is meant is unknowable
            // Only the reference is returned; the object it names has not been located yet.
            found = entries->values.at(i);
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// Conversion to PlistValue

BinaryPlistError BinaryPlistReader::scalarValue(const Object& o, PlistValue& out) const
{
    switch (o.kind) {
    case KindSimple:
        out = PlistValue::boolean(o.low == 0x9);
        return BinaryPlistError::None;
    case KindInteger: {
        quint64 bits = 0;
        bool negative = false;
        if (!readInteger(o.payload, o.low, bits, negative))
            return BinaryPlistError::IntegerOutOfRange;
        // Non-negative numbers take the unsigned constructor, so those from 2^63 up, which do not
        // fit a qint64, keep their value.
        out = negative ? PlistValue::integer(qint64(bits)) : PlistValue::unsignedInteger(bits);
        return BinaryPlistError::None;
    }
    case KindReal:
        if (o.low == 2)
            out = PlistValue::real(double(std::bit_cast<float>(qFromBigEndian<quint32>(o.payload))));
        else
            out = PlistValue::real(std::bit_cast<double>(qFromBigEndian<quint64>(o.payload)));
        return BinaryPlistError::None;
    case KindDate:
        out = PlistValue::date(std::bit_cast<double>(qFromBigEndian<quint64>(o.payload)));
        return BinaryPlistError::None;
    case KindData:
        out = PlistValue::data(QByteArray(reinterpret_cast<const char*>(o.payload), qsizetype(o.count)));
        return BinaryPlistError::None;
    case KindAscii:
    case KindUtf16: {
        QString s;
        if (const BinaryPlistError e = decodeText(o, s); e != BinaryPlistError::None)
            return e;
        out = PlistValue::string(std::move(s));
        return BinaryPlistError::None;
    }
    default:
        return BinaryPlistError::BadMarker;   // containers are not scalars
    }
}

// Converts depth first and stops at the first error, dropping whatever was built so far. The
// stack, the cycle set and the memo are local, so nothing is remembered between calls.
std::optional<PlistValue> BinaryPlistReader::toValue(quint64 object, BinaryPlistError* error) const
{
    auto fail = [error](BinaryPlistError e) -> std::optional<PlistValue> {
        if (error)
            *error = e;
        return std::nullopt;
    };

    // One frame per container on the path from the requested object down to the one being
    // filled: an explicit stack, so nesting costs heap, not call stack, and is bounded by
    // kMaxDepth. Containers on the path are "in progress"; meeting one again is a cycle.
    // Finished containers, strings and data are remembered by object number, so an object
    // referenced many times is converted once and shared: a small file cannot make the
    // conversion expand it into a huge tree.
    struct Frame
    {
        quint64 object = 0;
        bool isDict = false;
        PlistRefs keys;      // dictionaries only
        PlistRefs elements;  // array elements or dictionary values
        // Index of the slot being filled. It moves on only when that slot's value is complete,
        // which for a nested container is after the child's frame has been popped.
        quint64 next = 0;
        PlistValue::Array array;
        PlistValue::Dict dict;
        QSet<QString> seenKeys;
    };
    std::vector<Frame> stack;
    // Holds the object numbers of the frames on the stack, so the cycle test is a lookup and not a
    // walk along the path.
    std::unordered_set<quint64> inProgress;
    std::unordered_map<quint64, PlistValue> done;
    std::optional<PlistValue> result;

    // Converts a scalar at once, or pushes a frame for a container. Sets `value` when the
    // object is complete.
    auto visit = [&](quint64 ref, std::optional<PlistValue>& value) -> BinaryPlistError {
        // Looked up before anything is decoded. In an array that names the same inner array twice,
        // the second reference ends here.
        if (auto it = done.find(ref); it != done.end()) {
            value = it->second;
            return BinaryPlistError::None;
        }
        Object o;
        if (const BinaryPlistError e = locate(ref, o); e != BinaryPlistError::None)
            return e;
        if (o.kind == KindArray || o.kind == KindDict) {
            if (inProgress.count(ref))
                return BinaryPlistError::Cycle;
            // The stack size counts the containers already open, so kMaxDepth nested containers
            // are accepted and one more is refused. The cycle test comes first, so a loop is
            // reported as Cycle and not as TooDeep.
            if (stack.size() >= std::size_t(kMaxDepth))
                return BinaryPlistError::TooDeep;
            Frame f;
            f.object = ref;
            f.isDict = o.kind == KindDict;
            if (f.isDict) {
                f.keys = PlistRefs(o.payload, o.count, m_refSize);
                f.elements = PlistRefs(o.payload + o.count * quint64(m_refSize), o.count, m_refSize);
                f.dict.reserve(std::size_t(o.count));
            } else {
                f.elements = PlistRefs(o.payload, o.count, m_refSize);
                f.array.reserve(std::size_t(o.count));
            }
            inProgress.insert(ref);
            // `value` stays empty, which tells the caller that a container was opened. The push
            // may reallocate the stack, so a Frame reference taken before calling visit() must not
            // be used after it.
            stack.push_back(std::move(f));
            return BinaryPlistError::None;
        }
        PlistValue v;
        if (const BinaryPlistError e = scalarValue(o, v); e != BinaryPlistError::None)
            return e;
        // Numbers, booleans and dates are not remembered; they are small and are simply decoded
        // again.
        if (o.kind == KindAscii || o.kind == KindUtf16 || o.kind == KindData)
            done.emplace(ref, v);
        value = std::move(v);
        return BinaryPlistError::None;
    };

    std::optional<PlistValue> first;
    if (const BinaryPlistError e = visit(object, first); e != BinaryPlistError::None)
        return fail(e);
    // A scalar, the requested object itself, is complete already; the stack is then empty and the
    // loop below does not run.
    if (first)
        result = std::move(first);

    while (!stack.empty()) {
        // Frames are addressed by index here because visit() can move them in memory.
        const std::size_t top = stack.size() - 1;
        if (stack[top].next < stack[top].elements.count()) {
            const quint64 i = stack[top].next;
            // A dictionary with i entries still lacks the key for slot i. Keys are decoded here
            // rather than through visit(), since no other kind of object may serve as one.
            if (stack[top].isDict && stack[top].dict.size() == i) {
                // The key first: it must be a string and new to this dictionary.
                Object k;
                if (const BinaryPlistError e = locate(stack[top].keys.at(i), k); e != BinaryPlistError::None)
                    return fail(e);
                if (k.kind != KindAscii && k.kind != KindUtf16)
                    return fail(BinaryPlistError::BadKey);
                QString key;
                if (const BinaryPlistError e = decodeText(k, key); e != BinaryPlistError::None)
                    return fail(e);
                if (stack[top].seenKeys.contains(key))
                    return fail(BinaryPlistError::DuplicateKey);
                // Must precede the next line, which moves the key away.
                stack[top].seenKeys.insert(key);
                // The entry is added with an empty value at once; the real value replaces it
                // through dict.back(), either below or when a child container finishes.
                stack[top].dict.emplace_back(std::move(key), PlistValue());
            }
            std::optional<PlistValue> value;
            if (const BinaryPlistError e = visit(stack[top].elements.at(i), value); e != BinaryPlistError::None)
                return fail(e);
            if (!value)
                continue;   // a container was pushed; it fills this slot when it is done
            // Taken only after visit() returned a finished value, in which case no frame was
            // pushed and the reference is valid.
            Frame& f = stack[top];
            if (f.isDict)
                f.dict.back().second = std::move(*value);
            else
                f.array.push_back(std::move(*value));
            ++f.next;
            continue;
        }

        // All slots are filled, or the container was empty from the start. The frame is moved out
        // before the pop destroys it.
        Frame finished = std::move(stack.back());
        stack.pop_back();
        // From here on another reference to this container is ordinary sharing, no longer a cycle.
        inProgress.erase(finished.object);
        PlistValue value = finished.isDict ? PlistValue::dict(std::move(finished.dict))
                                           : PlistValue::array(std::move(finished.array));
        // Stored before `value` is moved into the parent, so that later references find it.
        done.emplace(finished.object, value);
        if (stack.empty()) {
            result = std::move(value);
            break;
        }
        Frame& parent = stack.back();
        if (parent.isDict)
            parent.dict.back().second = std::move(value);
        else
            parent.array.push_back(std::move(value));
        // The parent's own pass ended with `continue` when this child was pushed, so its index has
        // to be advanced here; otherwise the same slot would be visited again.
        ++parent.next;
    }

    if (error)
        *error = BinaryPlistError::None;
    return result;
}

std::optional<PlistValue> BinaryPlistReader::parse(QByteArray bytes, BinaryPlistError* error)
{
    // On failure open() has already reported the reason. On success toValue() overwrites the same
    // error variable with its own outcome, so the caller sees the result of the whole parse.
    const std::optional<BinaryPlistReader> reader = open(std::move(bytes), error);
    if (!reader)
        return std::nullopt;
    // The reader is destroyed on return; strings and data were copied out of its buffer during the
    // conversion, so the value does not depend on it.
    return reader->toValue(reader->topObject(), error);
}

} // namespace mt
