/*
 * Builds a table of file nodes as parallel columns, in which index i of each list describes node
 * i, and turns it into a property list in two ways. generate() fills the columns from a fixed-seed
 * number sequence. encode() streams them into plist bytes, while toValue() builds the same record
 * as a value tree in memory. Both use the same ten keys in the same order with the same element
 * types, so a change to one has to be repeated in the other.
 */
#include "CacheColumns.h"

#include <array>

using namespace Qt::StringLiterals;

namespace mt::test {

namespace {

struct Lcg
{
    quint64 state;
    quint32 next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Unsigned overflow above wraps at 2^64, which is the modulus of this generator. The shift
        // keeps the upper 31 bits, so results stay below 2^31; the low bits of such a state repeat
        // after short periods.
        return quint32(state >> 33);
    }
};

} // namespace

CacheColumns CacheColumns::generate(int n, bool withEscapedBytes)
{
    CacheColumns c;
    c.rootPath = u"/data/Fotos 2024"_s;
    c.rootName = u"Fotos 2024"_s;
    const std::array<QString, 8> stems = {u"IMG"_s, u"résumé"_s, u"Документы"_s, u"😀 party"_s,
                                          u"notes"_s, u"日本語"_s, u".DS_Store"_s, u"a\r b"_s};
    const std::array<QString, 4> mimeTypes = {u"image/jpeg"_s, u"application/pdf"_s, u"text/plain"_s,
                                              u"video/quicktime"_s};
    Lcg rng{12345};
    for (int i = 0; i < n; ++i) {
        // One draw settles several traits through different remainders. For a later node with r =
        // 84, the name is stems[4] ("notes") without a suffix, the node is a directory (84 % 7 ==
        // 0) and it gets a MIME type (84 % 4 == 0). Further draws are partly conditional, so
        // adding or removing one shifts the data of the nodes after it.
        const quint32 r = rng.next();
        QString name = stems[r % stems.size()];
        if (r % 3 != 0)
            name += u'_' + QString::number(rng.next() % 5000);
        if (withEscapedBytes && r % 97 == 0)
            name += QChar(char16_t(0xDC80 + rng.next() % 128)) + u"x"_s + QChar(char16_t(0xDCFF));
        c.names.append(i == 0 ? c.rootName : name);
        // Node 1 gets parent 0, and node i gets one in 0..i-1, so there are no cycles. The parent
        // may be a node whose isDirs is false.
        c.parents.append(i == 0 ? -1 : qint32(rng.next() % quint32(i)));
        c.isDirs.append(i == 0 || r % 7 == 0);
        qint64 size = qint64(rng.next() % 100000);
        if (r % 11 == 0)
            size += qint64(rng.next()) << 8;   // past 2^32
        // Comes after the enlargement so that zero wins when both apply, as with r = 143.
        if (r % 13 == 0)
            size = 0;
        c.sizes.append(size);
        double time = 600000000.0 + double(rng.next() % 100000000) + double(rng.next() % 1000) / 1000.0;
        if (r % 50 == 0)
            time = 0.0;
        c.modTimes.append(time);
        c.pids.append(r % 20 == 0 ? u"1AbC"_s + QString::number(rng.next()) : QString());
        c.mimes.append(r % 4 == 0 ? mimeTypes[rng.next() % mimeTypes.size()] : QString());
    }
    return c;
}

std::optional<QByteArray> CacheColumns::encode(BinaryPlistError* error) const
{
    using Ref = BinaryPlistWriter::Ref;
    BinaryPlistWriter w;
    auto strings = [&w](const QList<QString>& column) {
        w.beginArray(quint64(column.size()));
        for (const QString& s : column)
            w.append(w.addString(s));
        return w.endArray();
    };
    const Ref v = w.addInteger(2);
    const Ref rp = w.addString(rootPath);
    const Ref rn = w.addString(rootName);
    const Ref nm = strings(names);
    w.beginArray(quint64(parents.size()));
    for (qint32 p : parents)
        w.append(w.addInteger(p));
    const Ref pr = w.endArray();
    w.beginArray(quint64(isDirs.size()));
    for (bool d : isDirs)
        w.append(w.addBoolean(d));
    const Ref di = w.endArray();
    w.beginArray(quint64(sizes.size()));
    for (qint64 s : sizes)
        w.append(w.addInteger(s));
    const Ref sz = w.endArray();
    w.beginArray(quint64(modTimes.size()));
    for (double t : modTimes)
        w.append(w.addReal(t));
    const Ref mt = w.endArray();
    const Ref pi = strings(pids);
    const Ref mi = strings(mimes);
    const std::array<Ref, 10> keys = {w.addString(u"v"), w.addString(u"rp"), w.addString(u"rn"),
                                      w.addString(u"nm"), w.addString(u"pr"), w.addString(u"di"),
                                      w.addString(u"sz"), w.addString(u"mt"), w.addString(u"pi"),
                                      w.addString(u"mi")};
    // Paired with the keys by position, so both lists must keep the same order.
    const std::array<Ref, 10> values = {v, rp, rn, nm, pr, di, sz, mt, pi, mi};
    std::optional<QByteArray> bytes = w.finish(w.addDict(keys, values));
    if (error)
        *error = w.error();
    return bytes;
}

PlistValue CacheColumns::toValue() const
{
    auto column = [](const auto& list, auto make) {
        PlistValue::Array a;
        a.reserve(std::size_t(list.size()));
        for (const auto& x : list)
            a.push_back(make(x));
        return PlistValue::array(std::move(a));
    };
    auto str = [](const QString& s) { return PlistValue::string(s); };
    auto integer = [](qint64 i) { return PlistValue::integer(i); };
    return PlistValue::dict({
        {u"v"_s, PlistValue::integer(2)},
        {u"rp"_s, PlistValue::string(rootPath)},
        {u"rn"_s, PlistValue::string(rootName)},
        {u"nm"_s, column(names, str)},
        {u"pr"_s, column(parents, integer)},
        {u"di"_s, column(isDirs, [](bool b) { return PlistValue::boolean(b); })},
        {u"sz"_s, column(sizes, integer)},
        {u"mt"_s, column(modTimes, [](double d) { return PlistValue::real(d); })},
        {u"pi"_s, column(pids, str)},
        {u"mi"_s, column(mimes, str)},
    });
}

} // namespace mt::test
