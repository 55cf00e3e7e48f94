/*
 * Lays out a binary property list as header, objects, offset table and 32-byte trailer, writing
 * the struct's fields as given so that a test can make any single one wrong. Real offsets are
 * noted while the objects are appended and replaced by the overrides afterwards, so a false offset
 * leaves the object bytes where they are.
 */
#include "PlistAssembler.h"

namespace mt::test {

QByteArray hexBytes(const char* hex)
{
    QByteArray text(hex);
    text.replace(' ', QByteArray());
    return QByteArray::fromHex(text);
}

namespace {

void putBigEndian(QByteArray& out, quint64 value, int width)
{
    // Widths above 8 (for damaged files) get zero bytes in front.
    for (int i = width - 1; i >= 0; --i)
        out.append(i >= 8 ? '\0' : char((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray PlistAssembler::build() const
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& o : objects) {
        offsets.append(quint64(out.size()));
        out.append(o);
    }
    // Each index must name an object already added, because operator[] does not grow the list.
    for (const auto& [index, offset] : offsetOverrides)
        offsets[index] = offset;
    const quint64 tableOffset = quint64(out.size());
    for (quint64 offset : offsets)
        putBigEndian(out, offset, offsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    putBigEndian(out, objectCountOverride.value_or(quint64(objects.size())), 8);
    putBigEndian(out, top, 8);
    putBigEndian(out, tableOffsetOverride.value_or(tableOffset), 8);
    return out;
}

} // namespace mt::test
