// BinaryPlistWriter: writes a binary property list ("bplist00") in one pass.
//
// Scalars are encoded into the output the moment they are added. Equal scalars (the same
// type and value, e.g. the many "" of a cache record) share one object: always for
// booleans, "" and integers from -1 to 2^22, and for other values while an equal one is
// still in a cache-sized table of recent values (see the members), so frequent values are
// stored once. Containers only record their element references; their bodies, the offset
// table and the trailer are written by finish(), when the object count and so the
// reference width are known. Memory beyond the output is about four bytes per container
// element plus eight bytes per object. One writer belongs to one thread.
//
// Streaming a record whose values are long arrays of scalars (the scan cache):
//
//   BinaryPlistWriter w;
//   w.beginArray(names.size());
//   for (const QString& name : names)
//       w.append(w.addString(name));
//   const BinaryPlistWriter::Ref nm = w.endArray();
//   ... the other columns the same way ...
//   const std::array keys{w.addString(u"v"), w.addString(u"nm")};
//   const std::array values{w.addInteger(2), nm};
//   std::optional<QByteArray> bytes = w.finish(w.addDict(keys, values));
//
// Errors are sticky: a failing call returns kNoRef, later calls do nothing, and finish()
// returns std::nullopt with error() telling why. So a loop needs no check per element.
//
// Encoding follows the usual writers: ASCII text as ASCII, other text as UTF-16
// big-endian (the lone surrogates U+DC80..U+DCFF of undecodable file-name bytes kept as
// they are); integers in the smallest width, negative ones in 8 bytes, 2^63 and above in
// 16; reals as float64; references and offsets in the smallest of 1, 2, 4 or 8 bytes.
#pragma once

#include "cache/plist/BinaryPlistError.h"
#include "cache/plist/PlistValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

namespace mt {

class BinaryPlistWriter
{
public:
    // An object number in the file being written.
    using Ref = quint32;
    static constexpr Ref kNoRef = ~Ref(0);

    BinaryPlistWriter();
    BinaryPlistWriter(const BinaryPlistWriter&) = delete;
    BinaryPlistWriter& operator=(const BinaryPlistWriter&) = delete;

    Ref addBoolean(bool value);
    Ref addInteger(qint64 value);
    Ref addUnsignedInteger(quint64 value);
    // Stored as float64.
    Ref addReal(double value);
    Ref addDate(double secondsSince2001);
    Ref addData(QByteArrayView bytes);
    // Fails (BadText) on text the reader would refuse: an unpaired surrogate other than
    // U+DC80..U+DCFF.
    Ref addString(QStringView text);

    // Containers take references returned earlier by this writer. A dictionary's keys must
    // be strings and distinct.
    Ref addArray(std::span<const Ref> elements);
    Ref addDict(std::span<const Ref> keys, std::span<const Ref> values);

    // An array filled element by element without a temporary list. While it is open, only
    // scalars may be added (no other container). expectedCount, when known, lets the
    // writer make room for that many elements (and as many new objects) at once.
    void beginArray(quint64 expectedCount = 0);
    void append(Ref element);
    Ref endArray();

    // A whole value tree; shared containers, strings and data of the tree are written once.
    Ref add(const PlistValue& value);

    // The finished file with `top` as its root object. Call once; the writer is spent.
    std::optional<QByteArray> finish(Ref top);

    // add(value) and finish() in one go.
    static std::optional<QByteArray> write(const PlistValue& value, BinaryPlistError* error = nullptr);

    BinaryPlistError error() const { return m_error; }
    quint64 objectCount() const { return m_offsets.size(); }

private:
    struct Container
    {
        Ref ref;
        bool isDict;
        quint64 first;   // into m_pool; a dictionary's keys, then its values
        quint64 count;   // elements, or dictionary entries
    };

    struct NumberSlot
    {
        quint64 bits;
        quint32 refPlusOne;   // 0 = empty
        quint32 marker;
    };

    Ref fail(BinaryPlistError error);
    bool ready();
    Ref newObject(quint64 offset);
    Ref appendObject(const char* bytes, qsizetype size);
    Ref addNumber(const uchar* encoded, int size, quint64 bits);
    // Strings and data are encoded straight into the output's tail, then kept or, when an
    // equal object exists, dropped again.
    uchar* openTail(qsizetype maxSize);
    Ref closeTail(qsizetype size);
    QByteArrayView encodedCounted(Ref ref) const;
    void growRecentNumbers();
    void growRecentTexts();
    bool validRef(Ref ref) const { return ref < m_offsets.size(); }

    QByteArray m_out;
    qsizetype m_tail = 0;
    // Per object. Containers get theirs in finish(); until then they hold kPendingOffset.
    std::vector<quint64> m_offsets;
    std::vector<Ref> m_pool;            // the element references of every container
    std::vector<Container> m_containers;

    // Sharing of equal scalars. Booleans, "" and small integers (parent indices, small
    // sizes) are always shared: fixed slots and a flat array indexed by value, which the
    // parent column walks almost in order. Other numbers, strings and data are shared when
    // an equal value is still in a direct-mapped table of recent values, sized to stay in
    // the processor's cache: a table of every value of a million-node record would cost a
    // memory stall per element, several times the whole write. Frequent values (MIME
    // types, common names, 0.0) stay in the table and are stored once.
    Ref m_booleans[2] = {kNoRef, kNoRef};
    Ref m_emptyString = kNoRef;
    std::vector<Ref> m_smallInts;       // by value + 1, for -1 .. kSmallIntLimit - 1
    std::vector<NumberSlot> m_recentNumbers;
    std::vector<quint64> m_recentTexts;   // upper half of the hash, object number + 1 (0 = empty)
    bool m_arrayOpen = false;
    quint64 m_openArrayFirst = 0;
    bool m_finished = false;
    BinaryPlistError m_error = BinaryPlistError::None;
};

} // namespace mt
