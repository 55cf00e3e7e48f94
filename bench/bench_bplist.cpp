// Binary property-list codec on a cache-shaped record: writes the ten-key record of a
// generated tree (default 1,000,000 nodes, about 7 million array elements) with the
// streaming writer, then reads every column back element by element the way the cache
// decoder does: once touching each value only, once copying the values into lists. Best of
// several runs.
//
//   build/bench/bench_bplist [nodes] [runs]
#include "cache/plist/BinaryPlistReader.h"
#include "cache/plist/BinaryPlistWriter.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

using namespace mt;

namespace {

// Times a round trip in memory, with Columns as the data on both sides. generate fills one from a
// fixed seed, encode turns it into bytes, and decode fills a second one from those bytes for main
// to compare with the first. scan walks the same bytes without building lists, so its time set
// against decode's shows what the lists cost. Failures travel as an empty optional or -1, and main
// turns them into exit code 1. The write loop has to come first, because the bytes of its last run
// are what the read loop works on.
struct Columns
{
    // generate keeps these two defaults and encode writes them, but neither scan nor decode reads
    // them back.
    QString rootPath = QStringLiteral("/data");
    QString rootName = QStringLiteral("data");
    // The seven lists run in parallel: element i of each belongs to node i. generate appends once
    // to each per node, and decode relies on the equal lengths.
    QList<QString> names;
    QList<qint32> parents;
    QList<bool> isDirs;
    QList<qint64> sizes;
    QList<double> modTimes;
    QList<QString> pids;
    QList<QString> mimes;
};

// Names like a real tree's: many distinct, some repeated, 3 % accented; parents in
// depth-first order; most provider IDs and MIME types empty.
Columns generate(int n)
{
    Columns c;
    // The fixed seed gives the same tree in each process, so timings of separate runs compare like
    // with like.
    quint64 state = 42;
    auto next = [&state] {
        // The multiplication wraps modulo 2^64, which is well defined for unsigned types. The low
        // bits of such a generator repeat after short periods, so the shift drops 33 of them and
        // leaves values from 0 to 2^31 - 1.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return quint32(state >> 33);
    };
    const std::array<QString, 6> stems = {QStringLiteral("IMG_"), QStringLiteral("report-"), QStringLiteral("notes"),
                                          QStringLiteral("résumé "), QStringLiteral("build"), QStringLiteral("index")};
    const std::array<QString, 3> mimes = {QStringLiteral("image/jpeg"), QStringLiteral("application/pdf"),
                                          QStringLiteral("text/plain")};
    for (int i = 0; i < n; ++i) {
        const quint32 r = next();
        QString stem = stems[r % 5];
        if (r % 33 == 0)
            stem = stems[3];
        c.names.append(i == 0 ? c.rootName : stem + QString::number(next() % 200000) + QStringLiteral(".dat"));
        // A parent lies 1 to 64 places before its node, clamped to the root at index 0, so it
        // precedes its child. Node 100 with a draw of 5 gets parent 94; node 10 with a draw of 20
        // would get -11 and gets 0. The root itself has -1.
        c.parents.append(i == 0 ? -1 : qint32(std::max<qint64>(0, qint64(i) - 1 - qint64(next() % 64))));
        c.isDirs.append(r % 10 == 0);
        // The same r % 10 test as for isDirs, so exactly the folders get 4096. Widening before the
        // multiplication matters: a draw near 2^31 times 1000 is about 2.1 * 10^12, far beyond 32
        // bits.
        c.sizes.append(r % 10 == 0 ? 4096 : qint64(next()) * (r % 7 == 0 ? 1000 : 1));
        // Steps of one sixteenth are exact in a double at this magnitude, so these values need no
        // rounding.
        c.modTimes.append(r % 100 == 0 ? 0.0 : 600000000.0 + double(next()) / 16.0);
        c.pids.append(r % 50 == 0 ? QStringLiteral("id") + QString::number(next()) : QString());
        c.mimes.append(r % 5 == 0 ? mimes[r % 3] : QString());
    }
    return c;
}

std::optional<QByteArray> encode(const Columns& c)
{
    using Ref = BinaryPlistWriter::Ref;
    BinaryPlistWriter w;
    auto strings = [&w](const QList<QString>& column) {
        // The element count is announced before the first element, so it must match the number of
        // append calls up to endArray.
        w.beginArray(quint64(column.size()));
        for (const QString& s : column)
            w.append(w.addString(s));
        return w.endArray();
    };
    const Ref v = w.addInteger(2);
    const Ref rp = w.addString(c.rootPath);
    const Ref rn = w.addString(c.rootName);
    const Ref nm = strings(c.names);
    w.beginArray(quint64(c.parents.size()));
    for (qint32 p : c.parents)
        w.append(w.addInteger(p));
    const Ref pr = w.endArray();
    w.beginArray(quint64(c.isDirs.size()));
    for (bool d : c.isDirs)
        w.append(w.addBoolean(d));
    const Ref di = w.endArray();
    w.beginArray(quint64(c.sizes.size()));
    for (qint64 s : c.sizes)
        w.append(w.addInteger(s));
    const Ref sz = w.endArray();
    w.beginArray(quint64(c.modTimes.size()));
    for (double t : c.modTimes)
        w.append(w.addReal(t));
    const Ref mt = w.endArray();
    const Ref pi = strings(c.pids);
    const Ref mi = strings(c.mimes);
    const std::array<Ref, 10> keys = {w.addString(u"v"), w.addString(u"rp"), w.addString(u"rn"), w.addString(u"nm"),
                                      w.addString(u"pr"), w.addString(u"di"), w.addString(u"sz"), w.addString(u"mt"),
                                      w.addString(u"pi"), w.addString(u"mi")};
    // Paired with keys by position, so both arrays must change together: the fourth key, nm,
    // belongs to the fourth value, the names.
    const std::array<Ref, 10> values = {v, rp, rn, nm, pr, di, sz, mt, pi, mi};
    return w.finish(w.addDict(keys, values));
}

// Reads every element of every column and only folds the values into a checksum: the
// reader's own cost. Returns -1 when anything fails.
qint64 scan(const QByteArray& bytes)
{
    const std::optional<BinaryPlistReader> r = BinaryPlistReader::open(bytes);
    if (!r)
        return -1;
    const quint64 top = r->topObject();
    qint64 sum = 0;
    for (const char16_t* key : {u"nm", u"pi", u"mi"}) {
        // A missing key turns into the reference ~0 and goes on to arrayElements, so there is no
        // separate test for the lookup.
        const std::optional<PlistRefs> refs = r->arrayElements(r->dictValue(top, QStringView(key)).value_or(~0ull));
        if (!refs)
            return -1;
        for (quint64 i = 0; i < refs->count(); ++i) {
            const std::optional<QString> s = r->string(refs->at(i));
            if (!s)
                return -1;
            // Adding up the lengths makes the result depend on each string read; main tests the
            // sum, so the reads cannot be dropped as unused.
            sum += s->size();
        }
    }
    for (const char16_t* key : {u"pr", u"sz"}) {
        const std::optional<PlistRefs> refs = r->arrayElements(r->dictValue(top, QStringView(key)).value_or(~0ull));
        if (!refs)
            return -1;
        for (quint64 i = 0; i < refs->count(); ++i) {
            const std::optional<qint64> v = r->integer(refs->at(i));
            if (!v)
                return -1;
            sum += *v;
        }
    }
    const std::optional<PlistRefs> di = r->arrayElements(r->dictValue(top, u"di").value_or(~0ull));
    const std::optional<PlistRefs> mt = r->arrayElements(r->dictValue(top, u"mt").value_or(~0ull));
    if (!di || !mt)
        return -1;
    // One index serves both columns, which therefore need the same length. The time is cut to
    // whole seconds before it is added.
    for (quint64 i = 0; i < di->count(); ++i) {
        const std::optional<bool> b = r->boolean(di->at(i));
        const std::optional<double> t = r->real(mt->at(i));
        if (!b || !t)
            return -1;
        sum += *b + qint64(*t);
    }
    return sum;
}

// Reads every column into lists, as a decoder building its own structures would; returns
// the node count, or -1 when anything fails.
qint64 decode(const QByteArray& bytes, Columns& out)
{
    const std::optional<BinaryPlistReader> r = BinaryPlistReader::open(bytes);
    if (!r)
        return -1;
    const quint64 top = r->topObject();
    // Looks the key up and opens its array; a missing key and a value that yields no array both
    // come out as an empty optional.
    auto column = [&](const char16_t* key) -> std::optional<PlistRefs> {
        const std::optional<quint64> ref = r->dictValue(top, QStringView(key));
        return ref ? r->arrayElements(*ref) : std::nullopt;
    };
    const auto nm = column(u"nm"), pr = column(u"pr"), di = column(u"di"), sz = column(u"sz"), mt = column(u"mt"),
               pi = column(u"pi"), mi = column(u"mi");
    if (!nm || !pr || !di || !sz || !mt || !pi || !mi)
        return -1;
    // The names column sets the node count for all seven columns.
    const quint64 n = nm->count();
    // Reached only when all the columns were found, so an earlier failure leaves out untouched. A
    // failure inside the loop leaves it partly filled, and the caller has to go by the return
    // value.
    out = Columns();
    // Reserving up front keeps repeated regrowth of the lists out of the measured time.
    out.names.reserve(qsizetype(n));
    out.parents.reserve(qsizetype(n));
    out.isDirs.reserve(qsizetype(n));
    out.sizes.reserve(qsizetype(n));
    out.modTimes.reserve(qsizetype(n));
    out.pids.reserve(qsizetype(n));
    out.mimes.reserve(qsizetype(n));
    for (quint64 i = 0; i < n; ++i) {
        auto name = r->string(nm->at(i));
        auto parent = r->integer(pr->at(i));
        auto dir = r->boolean(di->at(i));
        auto size = r->integer(sz->at(i));
        auto time = r->real(mt->at(i));
        auto pid = r->string(pi->at(i));
        auto mime = r->string(mi->at(i));
        // An empty string passes, since only an absent value counts as a failure here. Most pids
        // and mimes are empty.
        if (!name || !parent || !dir || !size || !time || !pid || !mime)
            return -1;
        out.names.append(std::move(*name));
        out.parents.append(qint32(*parent));
        out.isDirs.append(*dir);
        out.sizes.append(*size);
        out.modTimes.append(*time);
        out.pids.append(std::move(*pid));
        out.mimes.append(std::move(*mime));
    }
    return qint64(n);
}

long maxRssKb()
{
    // On Linux ru_maxrss is in kilobytes and is a high-water mark: it does not fall when memory is
    // freed.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const int nodes = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const Columns columns = generate(nodes);
    // Taken after generate, so the peak reached while building the input is not counted as the
    // writer's growth.
    const long rssBefore = maxRssKb();

    qint64 bestWrite = -1, bestRead = -1, bestOpen = -1, bestScan = -1;
    QByteArray bytes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        std::optional<QByteArray> encoded = encode(columns);
        const qint64 ns = t.nsecsElapsed();
        if (!encoded) {
            std::printf("error: encode failed\n");
            return 1;
        }
        // Outside the timed part. From the second run on, the previous array is still held while
        // encode builds the next one, so both can count towards the peak.
        bytes = std::move(*encoded);
        if (bestWrite < 0 || ns < bestWrite)
            bestWrite = ns;
    }
    // Must be read before the decoding loop, whose lists could raise the peak further.
    const long rssAfterWrite = maxRssKb();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        // Times opening alone. decode and scan each open the bytes again, so their times include
        // this cost.
        const bool opened = BinaryPlistReader::open(bytes).has_value();
        const qint64 openNs = t.nsecsElapsed();
        Columns back;
        t.restart();
        const qint64 n = decode(bytes, back);
        const qint64 ns = t.nsecsElapsed();
        t.restart();
        const qint64 checksum = scan(bytes);
        const qint64 scanNs = t.nsecsElapsed();
        // Names and sizes are compared in full; for the other columns the check is that each
        // element could be read. It runs after the clocks were read and does not affect the
        // figures.
        if (!opened || n != nodes || checksum < 0 || back.names != columns.names || back.sizes != columns.sizes) {
            std::printf("error: decode mismatch\n");
            return 1;
        }
        if (bestRead < 0 || ns < bestRead)
            bestRead = ns;
        if (bestOpen < 0 || openNs < bestOpen)
            bestOpen = openNs;
        if (bestScan < 0 || scanNs < bestScan)
            bestScan = scanNs;
    }
    const std::optional<BinaryPlistReader> r = BinaryPlistReader::open(bytes);
    std::printf("nodes: %d\n", nodes);
    // The long long factor keeps the product out of int, which 400,000,000 nodes would overflow
    // with 2.8 * 10^9.
    std::printf("array_elements: %lld\n", 7LL * nodes);
    std::printf("objects: %llu\n", static_cast<unsigned long long>(r->objectCount()));
    std::printf("file_bytes: %lld\n", static_cast<long long>(bytes.size()));
    // Nanoseconds to milliseconds: 12,500,000 prints as 12.5.
    std::printf("write_ms: %.1f\n", double(bestWrite) / 1e6);
    std::printf("open_ms: %.1f\n", double(bestOpen) / 1e6);
    std::printf("read_every_element_ms: %.1f\n", double(bestScan) / 1e6);
    std::printf("read_into_lists_ms: %.1f\n", double(bestRead) / 1e6);
    std::printf("write_peak_rss_growth_mb: %.1f\n", double(rssAfterWrite - rssBefore) / 1024.0);
    return 0;
}
