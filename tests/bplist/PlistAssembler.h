// PlistAssembler: builds binary property lists byte by byte for reader tests, including
// damaged ones no writer would produce.
//
//   PlistAssembler a;
//   a.object("A1 01");     // object 0: an array holding object 1
//   a.object("10 05");     // object 1: the integer 5
//   QByteArray file = a.build();
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

namespace mt::test {

// Bytes from hex text; spaces are ignored ("5F 10 03").
QByteArray hexBytes(const char* hex);

// A string of exactly these UTF-16 units, unpaired surrogates included.
inline QString utf16Units(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

struct PlistAssembler
{
    QList<QByteArray> objects;
    quint64 top = 0;
    int refSize = 1;
    int offsetSize = 1;
    std::optional<quint64> objectCountOverride;
    std::optional<quint64> tableOffsetOverride;
    // Offsets to write instead of the real ones, by object number.
    QList<std::pair<int, quint64>> offsetOverrides;

    PlistAssembler& object(const char* hex)
    {
        objects.append(hexBytes(hex));
        return *this;
    }
    PlistAssembler& object(const QByteArray& bytes)
    {
        objects.append(bytes);
        return *this;
    }

    QByteArray build() const;
};

} // namespace mt::test
