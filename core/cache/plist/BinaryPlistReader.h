// BinaryPlistReader: reads a binary property list ("bplist00") in place, object by object.
//
// The scan cache of a million-node tree holds millions of objects, so the reader builds
// no node per object: open() checks the file's frame once (header, trailer, offset table
// and every object offset), and each accessor then decodes the one object it is asked
// for, bounds-checked, straight from the bytes. Damaged input gives std::nullopt (or an
// error code), never a crash, a hang or an unbounded allocation. A reference read from
// a container is checked when it is followed, so an accessor given a bad reference simply
// fails.
//
//   std::optional<BinaryPlistReader> reader = BinaryPlistReader::open(bytes);
//   if (!reader) return {};
//   std::optional<quint64> nm = reader->dictValue(reader->topObject(), u"nm");
//   std::optional<PlistRefs> names = nm ? reader->arrayElements(*nm) : std::nullopt;
//   if (!names) return {};
//   for (quint64 i = 0; i < names->count(); ++i) {
//       std::optional<QString> name = reader->string(names->at(i));
//       if (!name) return {};   // not a string, or damaged
//       ...
//   }
//
// toValue() converts any object into a PlistValue tree (for small files and tests), with
// cycle detection and a nesting bound. parse() is open() plus toValue() of the top object.
//
// A reader never changes after open(), so several threads may use one at once. It holds a
// shared copy of the bytes; bytes made with QByteArray::fromRawData must outlive it.
#pragma once

#include "cache/plist/BinaryPlistError.h"
#include "cache/plist/PlistValue.h"
#include "cache/plist/internal/BigEndian.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace mt {

// The object references of an array, or the keys or the values of a dictionary: a view
// into the reader's bytes, valid while the reader (or a copy of it) lives.
class PlistRefs
{
public:
    // Returned by at() for a position past the end; no object has this number.
    static constexpr quint64 kNoObject = ~quint64(0);

    PlistRefs() = default;
    quint64 count() const { return m_count; }
    // The object number at position i (not yet checked against the object count: the
    // reader's accessors do that when the number is used). Inline: a cache record reads
    // millions of these.
    quint64 at(quint64 i) const
    {
        if (i >= m_count)
            return kNoObject;
        return plist_internal::readBigEndian(m_refs + i * quint64(m_width), m_width);
    }

private:
    friend class BinaryPlistReader;
    PlistRefs(const uchar* refs, quint64 count, int width);

    const uchar* m_refs = nullptr;
    quint64 m_count = 0;
    int m_width = 1;
};

struct PlistDictRefs
{
    PlistRefs keys;
    PlistRefs values;   // values.at(i) belongs to keys.at(i)
};

class BinaryPlistReader
{
public:
    // Containers nested deeper than this make toValue() fail.
    static constexpr int kMaxDepth = 512;

    // Checks the header, the trailer, the place of the offset table and that every offset
    // lies in the object area. Keeps (a shared copy of) bytes.
    static std::optional<BinaryPlistReader> open(QByteArray bytes, BinaryPlistError* error = nullptr);
    // open() and toValue(topObject()).
    static std::optional<PlistValue> parse(QByteArray bytes, BinaryPlistError* error = nullptr);

    quint64 objectCount() const { return m_objectCount; }
    quint64 topObject() const { return m_topObject; }

    // The type of an object whose marker and length are sound (the contents are checked by
    // the accessors below).
    std::optional<PlistValue::Type> type(quint64 object) const;

    std::optional<bool> boolean(quint64 object) const;
    // Any integer that fits int64, whatever width it is stored in.
    std::optional<qint64> integer(quint64 object) const;
    // Any integer from 0 to 2^64 - 1.
    std::optional<quint64> unsignedInteger(quint64 object) const;
    // A real stored as float64, or as float32 widened to double.
    std::optional<double> real(quint64 object) const;
    // A date as seconds since 2001-01-01 00:00:00 UTC.
    std::optional<double> date(quint64 object) const;
    std::optional<QByteArray> data(quint64 object) const;
    // ASCII or UTF-16 text. UTF-16 must be well formed, except that the lone surrogates
    // U+DC80..U+DCFF (undecodable bytes of file names) are kept as they are.
    std::optional<QString> string(quint64 object) const;

    std::optional<PlistRefs> arrayElements(quint64 object) const;
    std::optional<PlistDictRefs> dictEntries(quint64 object) const;
    // The value object stored under key in a dictionary. Fails when the object is not a
    // dictionary, when any of its keys is not a valid string, and when key is missing or
    // present more than once.
    std::optional<quint64> dictValue(quint64 dict, QStringView key) const;

    // The object and everything it contains as a PlistValue. Fails on any damage below it,
    // on a dictionary key that is not a string, on duplicate keys, on a container that
    // contains itself (directly or through others) and on nesting deeper than kMaxDepth.
    // Shared objects are converted once and shared in the result.
    std::optional<PlistValue> toValue(quint64 object, BinaryPlistError* error = nullptr) const;

private:
    struct Object;
    BinaryPlistReader() = default;

    BinaryPlistError locate(quint64 object, Object& out) const;
    BinaryPlistError scalarValue(const Object& object, PlistValue& out) const;
    BinaryPlistError decodeText(const Object& object, QString& out) const;
    bool textEquals(const Object& object, QStringView text, bool& valid) const;

    QByteArray m_bytes;
    const uchar* m_base = nullptr;
    const uchar* m_offsetTable = nullptr;
    quint64 m_objectAreaEnd = 0;   // the offset table's offset: every object ends before it
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    int m_offsetSize = 1;
    int m_refSize = 1;
};

} // namespace mt
