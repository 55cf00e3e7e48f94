// Speed and ratio of the LZFSE codec on scan-cache-shaped data.
//
//   build/bench/bench_lzfse                 fixtures + a generated 300,000-node cache plist
//   build/bench/bench_lzfse FILE...         the given files instead
//   build/bench/bench_lzfse --nodes N       size of the generated plist
//   build/bench/bench_lzfse compare [--rounds R] [--raw-mb N] STREAM...
//
// compare decodes each LZFSE stream (a cache file, say) with this decoder and
// with the one it replaced (bench/lzfse_baseline), taking turns for R rounds
// (default 21), and prints each one's median time and their ratio, speedup =
// baseline / current. It then builds a stream of N MB (default 64) of stored
// (raw) blocks and times its decoding against a plain memcpy of the same bytes
// into a buffer written before (memory speed; memcpy_fresh_ms copies into a
// fresh buffer, page faults included), medians again: raw_vs_memcpy = decode /
// memcpy. Each figure comes twice: wall time, and (keys ending in _cpu) this
// thread's processor time, which a busy machine's waits do not inflate.
//
// Prints "key: value" lines per input: sizes, ratio, best-of-N encode and
// decode times (codec call only, input and output in memory) and MB/s
// (10^6 bytes of uncompressed data per second). When a stream made by the
// reference tool sits next to an input (NAME.bin + NAME.lzfse), its size and
// our decode time for it are printed too.
#include "cache/lzfse/Lzfse.h"
#include "lzfse_baseline/BaselineDecoder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The path comes from __FILE__ as the compiler was given it. An absolute source path finds the
// fixtures from anywhere, while a relative one is resolved against the current directory at run
// time.
QString fixturesDir()
{
    // The benchmark's source lies in bench/, the fixtures in tests/fixtures/.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath()
        + QStringLiteral("/../tests/fixtures/lzfse/");
}

// Only a failed open gives nullopt. An empty file gives an engaged but empty array, so callers
// test the optional and not the size.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// An xorshift64* generator. Its fixed seeds give the same sequence on every run, so timings of
// different builds are taken on identical bytes. The seed must not be zero, because shifts and
// xors would keep a zero state at zero forever.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_s(seed) {}
    uint64_t next()
    {
        m_s ^= m_s >> 12;
        m_s ^= m_s << 25;
        m_s ^= m_s >> 27;
        // The product is only returned, not stored: the state itself advances by the three shifts
        // alone.
        return m_s * 2685821657736338717ull;
    }
    // Gives 0 to n - 1. n must not be zero, since it is the divisor.
    uint64_t below(uint64_t n) { return next() % n; }
    // Keeps the top 53 bits, as many as a double's significand holds, so the conversion is exact
    // and the result lies in [0, 1), with 1 itself never reached.
    double unit() { return double(next() >> 11) / double(1ull << 53); }

private:
    uint64_t m_s;
};

// A binary property list shaped like a columnar scan cache record: a
// dictionary of ten keys whose values are parallel arrays of names, parent
// indices, folder flags, sizes, modification times, provider IDs and MIME
// types, with scalars shared as a property-list writer shares them.
class CachePlistGenerator {
public:
    // Encodes one object per distinct value and collects references to them in seven columns, then
    // wraps the columns in arrays, the arrays in a dictionary, and serializes it all. m_objects
    // and m_shared are not cleared here, so each call needs a fresh generator. The order of the
    // random draws is part of the result: adding or moving one changes all the data after it.
    QByteArray generate(int nodes)
    {
        Rng rng(0x5eed1234abcdull);
        static const char *words[] = {"report", "budget", "invoice", "photo", "album", "trip",
                                      "meeting", "draft", "notes", "review", "theme", "backup",
                                      "song", "input", "lecture", "Scan", "Template", "Screenshot",
                                      "project", "final", "sketch", "data", "summary", "plan",
                                      "IMG", "DSC", "archive", "old", "new", "copy", "Résumé"};
        static const char *exts[] = {".pdf", ".docx", ".jpg", ".JPG", ".png", ".mp3", ".md",
                                     ".js", ".txt", ".HEIC", ".dmg", ".zip", ".mov", ".xlsx",
                                     ".py", ".json", ".cpp", ".h"};
        const int nWords = int(sizeof(words) / sizeof(words[0]));
        const int nExts = int(sizeof(exts) / sizeof(exts[0]));

        std::vector<uint32_t> names, parents, dirs, sizes, times, pids, mimes;
        // Stack of the folders from the root down to the one being filled, as node indices. It
        // starts with node 0 and is never popped below one entry, so back() is always valid.
        std::vector<int> path{0};
        for (int i = 0; i < nodes; ++i) {
            const bool dir = i == 0 || rng.below(100) < 12;
            std::string name;
            if (i == 0) {
                name = "data";
            } else {
                const int parts = 1 + int(rng.below(3));
                for (int p = 0; p < parts; ++p) {
                    // Half of the joins get no separator, the others a dash or a space with equal
                    // chance: "draft" and "notes" may become "draftnotes", "draft-notes" or "draft
                    // notes".
                    if (p > 0 && rng.below(2) == 0)
                        name += rng.below(2) ? "-" : " ";
                    name += words[rng.below(uint64_t(nWords))];
                }
                if (rng.below(3) == 0) {
                    char num[16];
                    std::snprintf(num, sizeof num, "-%03d", int(rng.below(1000)));
                    name += num;
                }
                if (!dir)
                    name += exts[rng.below(uint64_t(nExts))];
            }
            int parent = -1;
            if (i > 0) {
                // Before each node the walk may climb several levels, each further step with a
                // chance of 8 in 100. Nodes in between share a parent, which gives the parent
                // column long runs of equal references.
                while (path.size() > 1 && rng.below(100) < 8)
                    path.pop_back();
                parent = path.back();
            }
            // Every column gets exactly one reference per node, so entry i of each array describes
            // node i. A column skipped for some node would shift all its later entries.
            names.push_back(stringObject(name));
            parents.push_back(intObject(parent));
            dirs.push_back(boolObject(dir));
            // For files the exponent is drawn first, then a size below 2^8 to 2^31, so small files
            // are far more common than an even draw up to 2^31 would make them. A folder's size is
            // drawn independently and is not the sum of its children.
            const int64_t size = dir ? int64_t(rng.below(1ull << 36)) : int64_t(rng.below(1ull << (8 + rng.below(24))));
            sizes.push_back(intObject(size));
            // One node in 100 has time 0.0, and all of those share one object. The others fall
            // between 6.0e8 and 7.2e8 and are nearly all distinct, so this column compresses
            // poorly.
            const double t = rng.below(100) == 0 ? 0.0 : 6.0e8 + rng.unit() * 1.2e8;
            times.push_back(realObject(t));
            pids.push_back(stringObject(""));
            mimes.push_back(stringObject(""));
            // Pushed only after the node's own parent was chosen, so a parent index is always
            // smaller than the node's index. The root is already on the stack, hence the test for
            // i > 0.
            if (dir && i > 0)
                path.push_back(i);
        }

        // Keys and values are matched by position, so this order must follow the pushes into
        // valueRefs: "v" gets 2, "rp" gets "/data", "rn" gets "data", and "nm" to "mi" get the
        // seven columns in the order of the loop.
        const char *keys[] = {"v", "rp", "rn", "nm", "pr", "di", "sz", "mt", "pi", "mi"};
        std::vector<uint32_t> keyRefs, valueRefs;
        for (const char *k : keys)
            keyRefs.push_back(stringObject(k));
        valueRefs.push_back(intObject(2));
        valueRefs.push_back(stringObject("/data"));
        valueRefs.push_back(stringObject("data"));
        for (const auto *column : {&names, &parents, &dirs, &sizes, &times, &pids, &mimes})
            valueRefs.push_back(arrayObject(*column));
        const uint32_t top = dictObject(keyRefs, valueRefs);
        return serialize(top);
    }

private:
    // Objects are kept as their encoded bytes, except containers, which hold
    // references that are only sized once the object count is known.
    struct Object {
        // The complete encoding of a scalar, but only the marker and count of a container, whose
        // references serialize() appends.
        std::string bytes;
        uint8_t marker = 0;
        // Indices into m_objects. A dictionary lists all its keys first, then all its values in
        // the same order.
        std::vector<uint32_t> refs;
        bool container = false;
    };

    // The high four bits carry the type, the low four the count. 15 in the low bits means that an
    // integer object with the count follows, so 14 is the largest count stored inline. For ASCII
    // strings, 5 characters give 0x55, while 20 give 0x5F 0x10 0x14.
    static std::string lengthMarker(uint8_t type, size_t n)
    {
        std::string s;
        if (n < 15) {
            s += char(type | n);
        } else {
            s += char(type | 0x0F);
            s += intBytes(int64_t(n));
        }
        return s;
    }

    // Writes a marker whose low bits are the base-2 logarithm of the width, then the value with
    // its highest byte first: 300 becomes 0x11 0x01 0x2C. The format reads the shorter widths as
    // unsigned, so negative values take all eight bytes: the root's parent, -1, is 0x13 and eight
    // bytes of 0xFF.
    static std::string intBytes(int64_t v)
    {
        std::string s;
        int width = 8;
        if (v >= 0 && v < 0x100)
            width = 1;
        else if (v >= 0 && v < 0x10000)
            width = 2;
        else if (v >= 0 && v < 0x100000000ll)
            width = 4;
        s += char(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
        for (int b = width - 1; b >= 0; --b)
            s += char(uint64_t(v) >> (8 * b));
        return s;
    }

    // The returned index is the object's reference in the file. Objects are never removed or
    // reordered, so references stay valid as the vector grows.
    uint32_t add(Object o)
    {
        m_objects.push_back(std::move(o));
        return uint32_t(m_objects.size() - 1);
    }

    // Returns the first object stored under the key and ignores the bytes on later calls, so a key
    // must determine its bytes. The callers put a type letter in front: the integer 1 is "i1" and
    // the string "1" is "s1", which keeps them apart.
    uint32_t shared(const std::string &key, const std::string &bytes)
    {
        auto it = m_shared.find(key);
        if (it != m_shared.end())
            return it->second;
        Object o;
        o.bytes = bytes;
        const uint32_t ref = add(std::move(o));
        m_shared.emplace(key, ref);
        return ref;
    }

    uint32_t stringObject(const std::string &s)
    {
        // The cast matters where char is signed: a byte of 0x80 or more would be negative there
        // and pass for ASCII.
        const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
        if (ascii)
            return shared("s" + s, lengthMarker(0x50, s.size()) + s);
        // Non-ASCII names go out as UTF-16BE, as property-list writers do.
        const QString q = QString::fromStdString(s);
        std::string utf16;
        for (QChar c : q) {
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xFF);
        }
        // The count is in UTF-16 units, not bytes: a name of six units gets the marker 0x66 and
        // twelve bytes of text.
        return shared("u" + s, lengthMarker(0x60, size_t(q.size())) + utf16);
    }

    uint32_t intObject(int64_t v) { return shared("i" + std::to_string(v), intBytes(v)); }

    uint32_t boolObject(bool b) { return shared(b ? "t" : "f", std::string(1, char(b ? 0x09 : 0x08))); }

    // Keyed by the bit pattern rather than by printed digits, so two times that differ only in the
    // last bit stay separate objects. The marker 0x23 announces a real of 2^3 bytes, which follow
    // highest byte first.
    uint32_t realObject(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        std::string s(1, char(0x23));
        for (int b = 7; b >= 0; --b)
            s += char(bits >> (8 * b));
        return shared("r" + std::to_string(bits), s);
    }

    // Added without sharing. The references stay as numbers for now, since their width depends on
    // how many objects there are in the end.
    uint32_t arrayObject(const std::vector<uint32_t> &refs)
    {
        Object o;
        o.container = true;
        o.marker = 0xA0;
        o.refs = refs;
        o.bytes = lengthMarker(0xA0, refs.size());
        return add(std::move(o));
    }

    // Keys and values must be equally long. The marker counts pairs, not references: ten keys give
    // 0xDA, and twenty references follow.
    uint32_t dictObject(const std::vector<uint32_t> &keys, const std::vector<uint32_t> &values)
    {
        Object o;
        o.container = true;
        o.marker = 0xD0;
        o.refs = keys;
        o.refs.insert(o.refs.end(), values.begin(), values.end());
        o.bytes = lengthMarker(0xD0, keys.size());
        return add(std::move(o));
    }

    // Writes the header, the objects in order of creation, the offset table and the trailer.
    // Reference r means entry r of that table. Call it once all objects are added, because their
    // number fixes the width of every reference.
    QByteArray serialize(uint32_t top)
    {
        // The largest reference is one less than the object count, so the chosen width holds them
        // all. For example, 70,000 objects need four bytes each, as three is not among the
        // choices.
        const int refSize = m_objects.size() < 0x100 ? 1 : m_objects.size() < 0x10000 ? 2 : 4;
        QByteArray out("bplist00");
        std::vector<uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const Object &o : m_objects) {
            // Taken before the object is appended and counted from the start of the file, so the
            // first object, right after the eight-byte header, is at 8.
            offsets.push_back(uint64_t(out.size()));
            out.append(o.bytes.data(), qsizetype(o.bytes.size()));
            for (uint32_t r : o.refs) {
                for (int b = refSize - 1; b >= 0; --b)
                    out.append(char(r >> (8 * b)));
            }
        }
        const uint64_t tableOffset = uint64_t(out.size());
        // Every object starts before the table, so a width that holds the table's own offset holds
        // all entries.
        const int offsetSize = tableOffset < 0x10000 ? 2 : tableOffset < 0x100000000ull ? 4 : 8;
        for (uint64_t off : offsets) {
            for (int b = offsetSize - 1; b >= 0; --b)
                out.append(char(off >> (8 * b)));
        }
        // The fixed-size trailer is where a reader starts: the two widths in bytes 6 and 7, then
        // the object count, the index of the top object and the table's offset as big-endian
        // 64-bit numbers. The first six bytes stay zero.
        QByteArray trailer(32, '\0');
        trailer[6] = char(offsetSize);
        trailer[7] = char(refSize);
        auto put64 = [&trailer](int at, uint64_t v) {
            for (int b = 0; b < 8; ++b)
                trailer[at + b] = char(v >> (8 * (7 - b)));
        };
        put64(8, m_objects.size());
        put64(16, top);
        put64(24, tableOffset);
        out.append(trailer);
        return out;
    }

    std::vector<Object> m_objects;
    std::map<std::string, uint32_t> m_shared;
};

// Takes the minimum because interruptions can only add time, so the fastest run is nearest the
// cost of the code itself. runs must be at least 1, or the starting value 1e300 comes back.
template <typename F>
double bestMs(int runs, F &&f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        const auto t1 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// Prints figures only after the round trip has given back the input exactly. A failed encode or
// decode leaves just an error line and returns false. The reference stream is checked later, so
// when it fails the codec's own figures are already out.
bool measure(const std::string &name, const QByteArray &input, const std::optional<QByteArray> &reference)
{
    std::optional<QByteArray> packed;
    const double encodeMs = bestMs(5, [&] { packed = mt::lzfse::encode(input); });
    if (!packed) {
        std::printf("%s.error: encode failed\n", name.c_str());
        return false;
    }
    std::optional<QByteArray> unpacked;
    const double decodeMs = bestMs(7, [&] { unpacked = mt::lzfse::decode(*packed); });
    if (!unpacked || *unpacked != input) {
        std::printf("%s.error: round trip failed\n", name.c_str());
        return false;
    }
    const double mb = double(input.size()) / 1e6;
    std::printf("%s.input_bytes: %lld\n", name.c_str(), (long long)input.size());
    std::printf("%s.output_bytes: %lld\n", name.c_str(), (long long)packed->size());
    std::printf("%s.ratio: %.3f\n", name.c_str(), double(input.size()) / double(packed->size()));
    std::printf("%s.encode_ms: %.2f\n", name.c_str(), encodeMs);
    std::printf("%s.decode_ms: %.2f\n", name.c_str(), decodeMs);
    std::printf("%s.encode_mb_s: %.1f\n", name.c_str(), mb / (encodeMs / 1000));
    std::printf("%s.decode_mb_s: %.1f\n", name.c_str(), mb / (decodeMs / 1000));
    if (reference) {
        std::optional<QByteArray> refOut;
        const double refMs = bestMs(7, [&] { refOut = mt::lzfse::decode(*reference); });
        if (!refOut || *refOut != input) {
            std::printf("%s.error: reference stream did not decode\n", name.c_str());
            return false;
        }
        std::printf("%s.reference_output_bytes: %lld\n", name.c_str(), (long long)reference->size());
        // Below 1 means that this encoder's stream is the smaller one: 90 bytes against 100 print
        // 0.900.
        std::printf("%s.size_vs_reference: %.3f\n", name.c_str(),
                    double(packed->size()) / double(reference->size()));
        std::printf("%s.reference_decode_ms: %.2f\n", name.c_str(), refMs);
        std::printf("%s.reference_decode_mb_s: %.1f\n", name.c_str(), mb / (refMs / 1000));
    }
    return true;
}

// Sorts its own copy, so the caller's samples keep their order. An even count averages the middle
// two: 3, 1, 2, 10 gives 2.5. An empty list gives 0.
double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The clock counts the calling thread alone; work that a measured call handed to other threads
// would not show up here.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall time and this thread's processor time (page faults included), the
// latter unmoved by a busy machine's waits for a processor.
struct Timing {
    std::vector<double> wall, cpu;
};

// The processor clock is read outside the wall clock, so its reads do not count towards wall time.
// Each call adds one sample to both lists.
template <typename F>
void timeInto(Timing &t, F &&f)
{
    const double c0 = threadCpuMs();
    const auto t0 = Clock::now();
    f();
    t.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    t.cpu.push_back(threadCpuMs() - c0);
}

// A stream of stored blocks of 1 MiB holding `megabytes` MB of random bytes.
QByteArray rawStream(int megabytes, QByteArray &plain)
{
    Rng rng(0x7a11);
    // Widened before multiplying, so that the product is not computed in int, which would overflow
    // from 2,148 MB on.
    plain.resize(qsizetype(megabytes) * 1000 * 1000);
    // resize() leaves the new bytes uninitialized. One million is a multiple of eight, so these
    // steps fill every byte with no remainder.
    for (qsizetype i = 0; i + 8 <= plain.size(); i += 8) {
        const uint64_t v = rng.next();
        std::memcpy(plain.data() + i, &v, 8);
    }
    QByteArray out;
    constexpr qsizetype kBlock = 1 << 20;
    // The last block takes what is left: 64 MB makes 61 full blocks and one of 36,864 bytes.
    for (qsizetype at = 0; at < plain.size(); at += kBlock) {
        const qsizetype n = std::min(kBlock, plain.size() - at);
        out.append("bvx-", 4);
        // Each block has an eight-byte header: the magic and the payload size, lowest byte first.
        // A full block's size is written as 00 00 10 00.
        const uint32_t le = uint32_t(n);
        char size[4] = {char(le), char(le >> 8), char(le >> 16), char(le >> 24)};
        out.append(size, 4);
        out.append(plain.constData() + at, n);
    }
    out.append("bvx$", 4);
    return out;
}

// A file that cannot be read or decoded is reported and skipped, and the result becomes 1 at the
// end. A failure in the raw part returns at once. With no files, only the raw part runs.
int compare(const std::vector<QString> &files, int rounds, int rawMegabytes)
{
    bool ok = true;
    for (const QString &path : files) {
        const std::optional<QByteArray> stream = readFile(path);
        const std::string name = QFileInfo(path).fileName().toStdString();
        if (!stream) {
            std::printf("%s.error: cannot read\n", name.c_str());
            ok = false;
            continue;
        }
        // An untimed decode by both comes first, so that speeds are compared only for equal
        // output. It counts as a failure if either returns nothing, even when both do.
        std::optional<QByteArray> a = mt::lzfse::baseline::decode(*stream);
        std::optional<QByteArray> b = mt::lzfse::decode(*stream);
        if (!a || !b || *a != *b) {
            std::printf("%s.error: the decoders disagree\n", name.c_str());
            ok = false;
            continue;
        }
        const double mb = double(b->size()) / 1e6;
        // Releases the outputs so that the first timed round, like the later ones, starts without
        // an old buffer to free.
        a.reset();
        b.reset();
        Timing base, cur;
        // Taking turns spreads slow changes, such as a processor heating up, over both decoders.
        // Each result is released outside the timed call, so neither pays for freeing the other's
        // output.
        for (int r = 0; r < rounds; ++r) {
            timeInto(base, [&] { a = mt::lzfse::baseline::decode(*stream); });
            a.reset();
            timeInto(cur, [&] { b = mt::lzfse::decode(*stream); });
            b.reset();
        }
        const double baseMs = medianOf(base.wall), curMs = medianOf(cur.wall);
        const double baseCpu = medianOf(base.cpu), curCpu = medianOf(cur.cpu);
        std::printf("%s.decoded_bytes: %lld\n", name.c_str(), (long long)(mb * 1e6));
        std::printf("%s.baseline_ms: %.2f\n", name.c_str(), baseMs);
        std::printf("%s.current_ms: %.2f\n", name.c_str(), curMs);
        std::printf("%s.baseline_mb_s: %.1f\n", name.c_str(), mb / (baseMs / 1000));
        std::printf("%s.current_mb_s: %.1f\n", name.c_str(), mb / (curMs / 1000));
        // Above 1 means the current decoder is faster: 30 ms against 20 ms prints 1.500.
        std::printf("%s.speedup: %.3f\n", name.c_str(), baseMs / curMs);
        std::printf("%s.baseline_cpu_ms: %.2f\n", name.c_str(), baseCpu);
        std::printf("%s.current_cpu_ms: %.2f\n", name.c_str(), curCpu);
        std::printf("%s.speedup_cpu: %.3f\n", name.c_str(), baseCpu / curCpu);
    }
    // A size of zero or less turns this part off.
    if (rawMegabytes > 0) {
        QByteArray plain;
        const QByteArray stream = rawStream(rawMegabytes, plain);
        std::optional<QByteArray> out = mt::lzfse::decode(stream);
        if (!out || *out != plain) {
            std::printf("raw.error: the stored blocks did not decode\n");
            return 1;
        }
        out.reset();
        // Two copies to compare with: into a fresh buffer (which pays a page
        // fault every 4 KiB, as a decoder's output does unless it asks for
        // huge pages), and into a buffer written before (memory speed alone).
        QByteArray warm(plain.size(), '\0');
        Timing dec, base, fresh, copy;
        for (int r = 0; r < rounds; ++r) {
            timeInto(dec, [&] { out = mt::lzfse::decode(stream); });
            out.reset();
            timeInto(base, [&] { out = mt::lzfse::baseline::decode(stream); });
            out.reset();
            timeInto(fresh, [&] {
                QByteArray buffer(plain.size(), Qt::Uninitialized);
                std::memcpy(buffer.data(), plain.constData(), size_t(plain.size()));
                // Moving the buffer out keeps it alive past the timed call, so the allocation and
                // page faults are measured but the release is not, just as for the decoders above.
                out = std::move(buffer);
            });
            out.reset();
            timeInto(copy, [&] { std::memcpy(warm.data(), plain.constData(), size_t(plain.size())); });
        }
        const double decMs = medianOf(dec.wall), baseMs = medianOf(base.wall), freshMs = medianOf(fresh.wall),
                     copyMs = medianOf(copy.wall);
        const double decCpu = medianOf(dec.cpu), copyCpu = medianOf(copy.cpu), freshCpu = medianOf(fresh.cpu);
        const double mb = double(plain.size()) / 1e6;
        std::printf("raw.bytes: %lld\n", (long long)plain.size());
        std::printf("raw.decode_ms: %.2f\n", decMs);
        std::printf("raw.baseline_decode_ms: %.2f\n", baseMs);
        std::printf("raw.memcpy_fresh_ms: %.2f\n", freshMs);
        std::printf("raw.memcpy_ms: %.2f\n", copyMs);
        std::printf("raw.decode_mb_s: %.1f\n", mb / (decMs / 1000));
        std::printf("raw.memcpy_mb_s: %.1f\n", mb / (copyMs / 1000));
        // Here lower is better, unlike speedup: 12 ms of decoding against 8 ms of copying prints
        // 1.500.
        std::printf("raw.raw_vs_memcpy: %.3f\n", decMs / copyMs);
        std::printf("raw.raw_vs_memcpy_fresh: %.3f\n", decMs / freshMs);
        std::printf("raw.decode_cpu_ms: %.2f\n", decCpu);
        std::printf("raw.memcpy_cpu_ms: %.2f\n", copyCpu);
        std::printf("raw.raw_vs_memcpy_cpu: %.3f\n", decCpu / copyCpu);
        std::printf("raw.raw_vs_memcpy_fresh_cpu: %.3f\n", decCpu / freshCpu);
    }
    return ok ? 0 : 1;
}

} // namespace

// "compare" is recognized only as the first argument. The exit status is 0 only if every input
// passed its checks.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "compare") == 0) {
        int rounds = 21, rawMegabytes = 64;
        std::vector<QString> streams;
        for (int i = 2; i < argc; ++i) {
            // At least one round is forced, so the medians have a sample; atoi turns text that is
            // no number into 0, which becomes 1 here. An option with nothing after it is taken for
            // a file name.
            if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
                rounds = std::max(1, std::atoi(argv[++i]));
            else if (std::strcmp(argv[i], "--raw-mb") == 0 && i + 1 < argc)
                rawMegabytes = std::atoi(argv[++i]);
            else
                streams.push_back(QString::fromLocal8Bit(argv[i]));
        }
        return compare(streams, rounds, rawMegabytes);
    }

    int nodes = 300000;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        // The node count matters only when no files are given, since only then is a plist
        // generated.
        if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc)
            nodes = std::atoi(argv[++i]);
        else
            files.push_back(QString::fromLocal8Bit(argv[i]));
    }

    bool ok = true;
    if (files.empty()) {
        for (const char *fixture : {"cache-50k", "mixed-1_5m"}) {
            const QString base = fixturesDir() + QLatin1String(fixture);
            const std::optional<QByteArray> input = readFile(base + QStringLiteral(".bin"));
            if (!input) {
                std::printf("%s.error: fixture not found\n", fixture);
                ok = false;
                continue;
            }
            // measure() stands to the left of && so that it still runs after an earlier failure. A
            // missing .lzfse file gives nullopt, which merely leaves out the reference lines.
            ok = measure(fixture, *input, readFile(base + QStringLiteral(".lzfse"))) && ok;
        }
        const QByteArray generated = CachePlistGenerator().generate(nodes);
        ok = measure("generated-" + std::to_string(nodes) + "-nodes", generated, std::nullopt) && ok;
    } else {
        for (const QString &path : files) {
            const std::optional<QByteArray> input = readFile(path);
            const std::string name = QFileInfo(path).fileName().toStdString();
            if (!input) {
                std::printf("%s.error: cannot read\n", name.c_str());
                ok = false;
                continue;
            }
            ok = measure(name, *input, std::nullopt) && ok;
        }
    }
    return ok ? 0 : 1;
}
