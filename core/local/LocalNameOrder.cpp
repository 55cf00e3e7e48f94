#include "local/LocalNameOrder.h"

#include "tree/NameCollation.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace mt::LocalNameOrder {

namespace {

constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kLastPrintable = 0x7E;
// Digit runs longer than this go to the collator, which has its own limit on
// how many digits it reads as one number.
constexpr qsizetype kMaxDigitRun = 100;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The collator's ranks of the printable ASCII characters. Letters of both cases
// share a rank; the digits share one rank (the place of numbers among the other
// characters); a digit run compares by its value.
struct AsciiTable {
    enum Mode {
        None,     // the collator decides everything
        Ranks,    // the ranks below, digit runs by value (ICU locales)
        Caseless, // a plain case-insensitive comparison (the C locale's collator)
    };
    Mode mode = None;
    bool usable = false;
    uint8_t rank[128] = {};
    uint8_t digitRank = 0;
};

enum class FastResult { Less, Same, Greater, Undecided };

// For printable ASCII, a case-insensitive comparison compares the lower-case
// letters (the same as QString's, which folds case).
FastResult caselessCompare(QStringView a, QStringView b)
{
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i];
        char16_t cb = pb[i];
        if (ca >= u'A' && ca <= u'Z')
            ca += 32;
        if (cb >= u'A' && cb <= u'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? FastResult::Less : FastResult::Greater;
    }
    if (a.size() == b.size())
        return FastResult::Same;
    return a.size() < b.size() ? FastResult::Less : FastResult::Greater;
}

FastResult rankCompare(QStringView a, QStringView b, const AsciiTable &t);

FastResult fastCompare(QStringView a, QStringView b, const AsciiTable &t)
{
    return t.mode == AsciiTable::Caseless ? caselessCompare(a, b) : rankCompare(a, b, t);
}

FastResult rankCompare(QStringView a, QStringView b, const AsciiTable &t)
{
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        const char16_t ca = pa[i];
        const char16_t cb = pb[j];
        const bool da = isDigit(ca);
        const bool db = isDigit(cb);
        if (da && db) {
            qsizetype ea = i;
            while (ea < n && isDigit(pa[ea]))
                ++ea;
            qsizetype eb = j;
            while (eb < m && isDigit(pb[eb]))
                ++eb;
            if (ea - i > kMaxDigitRun || eb - j > kMaxDigitRun)
                return FastResult::Undecided;
            // Leading zeros do not count: 007 and 7 are the same number.
            qsizetype sa = i;
            while (sa < ea && pa[sa] == u'0')
                ++sa;
            qsizetype sb = j;
            while (sb < eb && pb[sb] == u'0')
                ++sb;
            if (ea - sa != eb - sb)
                return ea - sa < eb - sb ? FastResult::Less : FastResult::Greater;
            for (qsizetype k = 0; k < ea - sa; ++k) {
                if (pa[sa + k] != pb[sb + k])
                    return pa[sa + k] < pb[sb + k] ? FastResult::Less : FastResult::Greater;
            }
            i = ea;
            j = eb;
            continue;
        }
        const uint8_t ra = da ? t.digitRank : t.rank[ca];
        const uint8_t rb = db ? t.digitRank : t.rank[cb];
        if (ra != rb)
            return ra < rb ? FastResult::Less : FastResult::Greater;
        ++i;
        ++j;
    }
    if (i < n)
        return FastResult::Greater;
    if (j < m)
        return FastResult::Less;
    return FastResult::Same;
}

bool isPrintableAscii(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() < kFirstPrintable || c.unicode() > kLastPrintable)
            return false;
    }
    return true;
}

// Printable ASCII without digit runs too long for the table.
bool fitsTable(QStringView s)
{
    qsizetype run = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < kFirstPrintable || u > kLastPrintable)
            return false;
        run = isDigit(u) ? run + 1 : 0;
        if (run > kMaxDigitRun)
            return false;
    }
    return true;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Names that catch the tailorings of common locales: contractions (ch, ll, dz,
// cs, ...), letters sorted as others (aa, ae, oe, y/i, v/w), and the handling of
// digits, blanks and punctuation.
const char *const kProbes[] = {
    "",     "a",    "A",    "aa",  "Aa",  "ab",   "ae",   "af",   "az",  "b",    "c",    "ch",
    "Ch",   "ci",   "cs",   "cz",  "d",   "dz",   "dzs",  "dzz",  "e",   "g",    "gy",   "h",
    "hz",   "i",    "ij",   "ik",  "j",   "k",    "l",    "ll",   "lz",  "ly",   "n",    "ng",
    "nj",   "ny",   "o",    "oe",  "of",  "r",    "rr",   "s",    "ss",  "sz",   "t",    "th",
    "ty",   "tz",   "u",    "ue",  "v",   "w",    "x",    "y",    "z",   "zs",   "zz",   " ",
    "a b",  "a-b",  "a_b",  "a.b", "a,b", "a~b",  "a1",   "a01",  "a 1", "a-1",  "a_1",  "a.1",
    "A1",   "a10",  "a9",   "1a",  "10",  "9",    "0",    "00",   ".a",  "~a",   "_a",   "#1",
    "file", "File", "file2", "file10", "File1", "x9y", "x10y", "1.5", "1.10", "$", "@", "%",
};

// Whether the table, in its mode, gives the collator's answer for every pair of
// probe names.
bool agreesOnProbes(const AsciiTable &table, const QCollator &collator)
{
    std::vector<QString> probes;
    for (const char *p : kProbes) {
        const QString s = QString::fromUtf8(p);
        if (isPrintableAscii(s))
            probes.push_back(s);
    }
    for (const QString &x : probes) {
        for (const QString &y : probes) {
            const FastResult r = fastCompare(x, y, table);
            const int expected = sign(collator.compare(x, y));
            const int got = r == FastResult::Less ? -1 : r == FastResult::Greater ? 1 : 0;
            if (r == FastResult::Undecided || got != expected)
                return false;
        }
    }
    return true;
}

void buildRanks(AsciiTable &table, const QCollator &collator);

std::unique_ptr<AsciiTable> buildTable(const QLocale &locale)
{
    auto table = std::make_unique<AsciiTable>();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    buildRanks(*table, collator);
    if (table->mode == AsciiTable::Ranks && agreesOnProbes(*table, collator)) {
        table->usable = true;
        return table;
    }
    // The C locale's collator is a plain case-insensitive comparison (digit
    // runs included, character by character).
    table->mode = AsciiTable::Caseless;
    if (agreesOnProbes(*table, collator)) {
        table->usable = true;
        return table;
    }
    table->mode = AsciiTable::None;
    return table;
}

// The collator's ranks of the printable characters, when the digits form one
// block among them; the mode stays None otherwise.
void buildRanks(AsciiTable &table, const QCollator &collator)
{
    std::vector<QString> chars;
    for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c)
        chars.emplace_back(QChar(c));
    std::stable_sort(chars.begin(), chars.end(),
                     [&](const QString &x, const QString &y) { return collator.compare(x, y) < 0; });
    int rank = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        if (k > 0 && collator.compare(chars[k - 1], chars[k]) != 0)
            ++rank;
        if (rank > 255)
            return;
        table.rank[chars[k].at(0).unicode()] = uint8_t(rank);
    }
    // The digits must form one block that no other character falls into.
    const uint8_t lo = table.rank[u'0'];
    const uint8_t hi = table.rank[u'9'];
    for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c) {
        if (!isDigit(c) && table.rank[c] >= lo && table.rank[c] <= hi)
            return;
    }
    table.digitRank = lo;
    table.mode = AsciiTable::Ranks;
}

// The table of the current default locale. Built once per locale for the
// process; each thread remembers the last one it used.
const AsciiTable &currentTable()
{
    struct Cached {
        QLocale locale;
        const AsciiTable *table = nullptr;
    };
    thread_local Cached cached;
    const QLocale locale;
    if (cached.table && cached.locale == locale)
        return *cached.table;

    static std::mutex lock;
    static auto *tables = new std::map<QString, std::unique_ptr<AsciiTable>>; // lives for the process
    std::lock_guard guard(lock);
    auto &slot = (*tables)[locale.name() + QLatin1Char('|') + locale.bcp47Name()];
    if (!slot)
        slot = buildTable(locale);
    cached.locale = locale;
    cached.table = slot.get();
    return *slot;
}

// A name the table can compare, as bytes whose order (memcmp, a prefix first)
// is the table's order followed by code point order on ties, so a sort works
// each name out once instead of on every comparison:
//   - with ranks, each character is its rank plus one, and a digit run is the
//     digits' rank plus one, the count of its digits without leading zeros and
//     those digits (a shorter number is smaller; equal lengths compare digit by
//     digit; runs fit the table only up to 100 digits, so the count is a byte);
//   - caseless, each character is its lower-case form;
//   - then a zero byte, below every byte that can start a character or a run
//     (so a name that is the start of another goes first), and the name itself,
//     whose bytes are its code points.
void appendKey(QStringView s, const AsciiTable &t, std::vector<uint8_t> &out)
{
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    if (t.mode == AsciiTable::Caseless) {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            out.push_back(uint8_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        }
    } else {
        qsizetype i = 0;
        while (i < n) {
            if (!isDigit(p[i])) {
                out.push_back(uint8_t(t.rank[p[i]] + 1));
                ++i;
                continue;
            }
            qsizetype start = i;
            while (start < n && p[start] == u'0')
                ++start;
            qsizetype end = start;
            while (end < n && isDigit(p[end]))
                ++end;
            out.push_back(uint8_t(t.digitRank + 1));
            out.push_back(uint8_t(end - start));
            for (qsizetype k = start; k < end; ++k)
                out.push_back(uint8_t(p[k]));
            i = end;
        }
    }
    out.push_back(0);
    for (qsizetype i = 0; i < n; ++i)
        out.push_back(uint8_t(p[i]));
}

// One name's key, with its first eight bytes in one number (zero-padded, most
// significant first) so that most comparisons in a sort end there.
struct SortKey {
    uint64_t head;
    uint32_t length;
    uint32_t position; // in the order being sorted
    const uint8_t *bytes;
};

void setBytes(SortKey &key, const uint8_t *bytes)
{
    key.bytes = bytes;
    uint64_t head = 0;
    for (uint32_t k = 0; k < 8; ++k)
        head = (head << 8) | (k < key.length ? bytes[k] : 0);
    key.head = head;
}

// The zero padding of a short head can tie with real zero bytes; the lengths
// then decide, as for a prefix.
int compareKeys(const SortKey &x, const SortKey &y)
{
    if (x.head != y.head)
        return x.head < y.head ? -1 : 1;
    const uint32_t common = std::min(x.length, y.length);
    if (common > 8) {
        const int c = std::memcmp(x.bytes + 8, y.bytes + 8, common - 8);
        if (c != 0)
            return c;
    }
    return x.length < y.length ? -1 : x.length > y.length ? 1 : 0;
}

} // namespace

int compare(QStringView a, QStringView b)
{
    const AsciiTable &t = currentTable();
    if (t.usable && fitsTable(a) && fitsTable(b)) {
        switch (fastCompare(a, b, t)) {
        case FastResult::Less:
            return -1;
        case FastResult::Same:
            return NameCollation::compareCodePoints(a, b);
        case FastResult::Greater:
            return 1;
        case FastResult::Undecided:
            break;
        }
    }
    return NameCollation::compare(a, b);
}

void stableSortByName(const std::vector<QString> &names, std::vector<uint32_t> &order)
{
    if (order.size() < 2)
        return;
    const AsciiTable &t = currentTable();
    bool fast = t.usable;
    for (size_t k = 0; fast && k < order.size(); ++k)
        fast = fitsTable(names[order[k]]);
    if (!fast) {
        NameCollation::stableSortByName(names, order);
        return;
    }
    // The keys live in buffers this thread keeps between folders, so a walk of
    // many small folders allocates nothing here after the first few.
    thread_local std::vector<uint8_t> bytes;
    thread_local std::vector<SortKey> keys;
    bytes.clear();
    keys.clear();
    keys.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t from = bytes.size();
        appendKey(names[order[k]], t, bytes);
        keys.push_back({0, uint32_t(bytes.size() - from), uint32_t(k), nullptr});
    }
    // The buffer has stopped growing: the keys can point into it now.
    size_t offset = 0;
    for (SortKey &key : keys) {
        setBytes(key, bytes.data() + offset);
        offset += key.length;
    }
    // Equal keys are equal names; the position breaks the tie, which keeps the
    // sort stable.
    std::sort(keys.begin(), keys.end(), [](const SortKey &x, const SortKey &y) {
        const int c = compareKeys(x, y);
        return c != 0 ? c < 0 : x.position < y.position;
    });
    std::vector<uint32_t> sorted(order.size());
    for (size_t k = 0; k < keys.size(); ++k)
        sorted[k] = order[keys[k].position];
    order = std::move(sorted);
    // A huge folder's keys are not kept for the rest of the thread's life.
    constexpr size_t kKeptKeys = 65536;
    if (keys.capacity() > kKeptKeys) {
        std::vector<SortKey>().swap(keys);
        std::vector<uint8_t>().swap(bytes);
    }
}

std::vector<uint32_t> mergeSortedRuns(const std::vector<QString> &names, std::vector<std::vector<uint32_t>> runs,
                                      const ChunkedWork::HelperRunner &helpers, int helperCount)
{
    if (runs.empty())
        return {};
    const AsciiTable &t = currentTable();
    // The key of every name the table can compare, worked out once per name (in
    // parts, on the helpers too); names without one have no bytes.
    std::vector<SortKey> keys(names.size(), SortKey{0, 0, 0, nullptr});
    constexpr size_t kKeysPerPart = 16384;
    const size_t parts = t.usable ? (names.size() + kKeysPerPart - 1) / kKeysPerPart : 0;
    std::vector<std::vector<uint8_t>> partBytes(parts);
    ChunkedWork::run(parts, helperCount, helpers, [&](size_t p) {
        const size_t from = p * kKeysPerPart;
        const size_t to = std::min(names.size(), from + kKeysPerPart);
        std::vector<uint8_t> &bytes = partBytes[p];
        std::vector<size_t> offsets(to - from, SIZE_MAX);
        for (size_t i = from; i < to; ++i) {
            if (!fitsTable(names[i]))
                continue;
            offsets[i - from] = bytes.size();
            appendKey(names[i], t, bytes);
            keys[i].length = uint32_t(bytes.size() - offsets[i - from]);
        }
        for (size_t i = from; i < to; ++i) {
            if (offsets[i - from] != SIZE_MAX)
                setBytes(keys[i], bytes.data() + offsets[i - from]);
        }
    });
    // True when the name at `b` sorts before the one at `a` (so `a` stays first
    // on equal names).
    auto before = [&](uint32_t b, uint32_t a) {
        if (keys[a].bytes && keys[b].bytes)
            return compareKeys(keys[b], keys[a]) < 0;
        return NameCollation::compare(names[b], names[a]) < 0;
    };
    while (runs.size() > 1) {
        const size_t pairs = runs.size() / 2;
        std::vector<std::vector<uint32_t>> merged(pairs + runs.size() % 2);
        ChunkedWork::run(pairs, helperCount, helpers, [&](size_t p) {
            const std::vector<uint32_t> &x = runs[2 * p];
            const std::vector<uint32_t> &y = runs[2 * p + 1];
            std::vector<uint32_t> &out = merged[p];
            out.reserve(x.size() + y.size());
            size_t i = 0, j = 0;
            while (i < x.size() && j < y.size()) {
                // The later run's name goes first only when it sorts strictly before.
                if (before(y[j], x[i]))
                    out.push_back(y[j++]);
                else
                    out.push_back(x[i++]);
            }
            out.insert(out.end(), x.begin() + qsizetype(i), x.end());
            out.insert(out.end(), y.begin() + qsizetype(j), y.end());
        });
        if (runs.size() % 2)
            merged.back() = std::move(runs.back());
        runs = std::move(merged);
    }
    return std::move(runs.front());
}

bool asciiTableInUse()
{
    return currentTable().usable;
}

} // namespace mt::LocalNameOrder
