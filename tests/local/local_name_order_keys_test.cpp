// Sorting a folder by precomputed keys gives exactly the order of the pairwise
// comparison, ties and all: the order is stored in caches and shown to users,
// so a faster sort must not move a single name.
#include "local/LocalNameOrder.h"
#include "local/ScanWorkerPool.h"
#include "tree/NameCollation.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>

namespace mt {
namespace {

class LocaleScope {
public:
    explicit LocaleScope(const QLocale &l) : m_old(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

QString digits(std::mt19937 &rng, int count)
{
    QString s;
    std::uniform_int_distribution<int> d(0, 9);
    for (int i = 0; i < count; ++i)
        s.append(QChar(u'0' + d(rng)));
    return s;
}

// Names built from pieces that stress the key: digit runs with leading zeros,
// runs around and far past 64 bits (and past what the table takes), case pairs,
// every printable character, characters outside ASCII, and near-copies of
// earlier names that collate the same (case changed, zeros added).
std::vector<QString> generatedNames(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    const QString other[] = {QStringLiteral("\u00e9"), QStringLiteral("\u00c5"), QStringLiteral("\u00df"),
                             QStringLiteral("\t"), QStringLiteral("\u4e2d"), QString::fromUtf8("\xf0\x9f\x93\x81"),
                             QStringLiteral("\u0301")};
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> pieces(0, 5);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::uniform_int_distribution<int> small(0, 4);
    std::uniform_int_distribution<int> pickOther(0, int(std::size(other)) - 1);
    const char letters[] = "aAbBfFzZ";
    std::uniform_int_distribution<int> pickLetter(0, int(sizeof(letters)) - 2);
    std::vector<QString> names;
    while (int(names.size()) < count) {
        const int k = kind(rng);
        if (k < 15 && !names.empty()) {
            // A near-copy of an earlier name: the same, case flipped, or with zeros in front of its numbers.
            QString s = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(rng)];
            if (k < 5) {
                names.push_back(s);
                continue;
            }
            for (qsizetype i = 0; i < s.size(); ++i) {
                const QChar c = s.at(i);
                if (k < 10 && c.isLetter() && c.unicode() < 0x80)
                    s[i] = c.isUpper() ? c.toLower() : c.toUpper();
                if (k >= 10 && c.isDigit() && (i == 0 || !s.at(i - 1).isDigit())) {
                    s.insert(i, QString(small(rng) + 1, QLatin1Char('0')));
                    break;
                }
            }
            names.push_back(s);
            continue;
        }
        QString s;
        const int n = pieces(rng);
        for (int p = 0; p < n; ++p) {
            switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0:
            case 1:
                s.append(QChar(printable(rng)));
                break;
            case 2:
            case 3:
                s.append(QLatin1Char(letters[pickLetter(rng)]));
                break;
            case 4:
                s.append(QString(small(rng), QLatin1Char('0')) + digits(rng, 1 + small(rng)));
                break;
            case 5:
                // Around 2^64 (20 digits) and well past it.
                s.append(digits(rng, std::uniform_int_distribution<int>(18, 40)(rng)));
                break;
            case 6:
                // Around the longest run the table takes.
                s.append(QString(small(rng), QLatin1Char('0')) +
                         digits(rng, std::uniform_int_distribution<int>(97, 103)(rng)));
                break;
            case 7:
                s.append(QStringLiteral("file"));
                break;
            case 8:
                s.append(QLatin1Char(" -_.~#()"[small(rng)]));
                break;
            case 9:
                if (kind(rng) < 30)
                    s.append(other[pickOther(rng)]);
                else
                    s.append(QLatin1Char('9'));
                break;
            }
        }
        names.push_back(s);
    }
    return names;
}

// The order the pairwise comparison gives, stable.
std::vector<uint32_t> pairwiseOrder(const std::vector<QString> &names, std::vector<uint32_t> order)
{
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t x, uint32_t y) { return LocalNameOrder::compare(names[x], names[y]) < 0; });
    return order;
}

// The names the table can take: printable ASCII, digit runs of at most 100.
std::vector<QString> tableNamesOnly(const std::vector<QString> &names)
{
    std::vector<QString> out;
    for (const QString &s : names) {
        bool fits = true;
        qsizetype run = 0;
        for (QChar c : s) {
            fits = fits && c.unicode() >= 0x20 && c.unicode() <= 0x7E;
            run = c.isDigit() ? run + 1 : 0;
            fits = fits && run <= 100;
        }
        if (fits)
            out.push_back(s);
    }
    return out;
}

void expectSortsAsThePairwiseComparison(const char *locale, const std::vector<QString> &names)
{
    // The whole folder, listed in the generated order and in a shuffled one.
    std::vector<uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            std::shuffle(order.begin(), order.end(), std::mt19937(3));
        std::vector<uint32_t> ours = order;
        LocalNameOrder::stableSortByName(names, ours);
        ASSERT_EQ(ours, pairwiseOrder(names, order)) << locale << " round " << round;
    }
    // Small folders, and orders that cover only some of the names.
    std::mt19937 rng(9);
    for (size_t size : {size_t(2), size_t(3), size_t(7), size_t(40)}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<uint32_t> some;
            for (size_t k = 0; k < size; ++k)
                some.push_back(std::uniform_int_distribution<uint32_t>(0, uint32_t(names.size()) - 1)(rng));
            std::vector<uint32_t> ours = some;
            LocalNameOrder::stableSortByName(names, ours);
            ASSERT_EQ(ours, pairwiseOrder(names, some)) << locale << " size " << size;
        }
    }
}

void expectMergesAsThePairwiseComparison(const char *locale, const std::vector<QString> &names)
{
    std::vector<std::vector<uint32_t>> runs;
    for (uint32_t from = 0; from < names.size(); from += 1000) {
        std::vector<uint32_t> run(std::min<size_t>(1000, names.size() - from));
        std::iota(run.begin(), run.end(), from);
        runs.push_back(pairwiseOrder(names, run));
    }
    std::vector<uint32_t> whole(names.size());
    std::iota(whole.begin(), whole.end(), 0u);
    const std::vector<uint32_t> expected = pairwiseOrder(names, whole);
    EXPECT_EQ(LocalNameOrder::mergeSortedRuns(names, runs), expected) << locale;

    // With helpers, the keys are worked out in parts on several threads.
    ScanWorkerPool pool(4);
    std::atomic<int> helpersRun{0};
    const auto helpers = [&](std::function<void()> job) {
        pool.post([job, &helpersRun] {
            ++helpersRun;
            job();
        });
    };
    EXPECT_EQ(LocalNameOrder::mergeSortedRuns(names, runs, helpers, 3), expected) << locale;
}

struct LocaleCase {
    const char *name;
    QLocale locale;
    bool tableInUse;
};

class LocalNameOrderKeys : public testing::TestWithParam<int> {
protected:
    static LocaleCase localeCase(int i)
    {
        switch (i) {
        case 0:
            return {"C", QLocale::c(), true};
        case 1:
            return {"en_US", QLocale(QLocale::English, QLocale::UnitedStates), true};
        default:
            return {"cs_CZ", QLocale(QLocale::Czech, QLocale::Czechia), false};
        }
    }
};

TEST_P(LocalNameOrderKeys, SortAndMergeGiveThePairwiseOrder)
{
    const LocaleCase c = localeCase(GetParam());
    LocaleScope scope(c.locale);
    ASSERT_EQ(LocalNameOrder::asciiTableInUse(), c.tableInUse) << c.name;

    // Names the table takes: where it is in use, the keys decide every pair.
    const std::vector<QString> plain = tableNamesOnly(generatedNames(17, 40000));
    ASSERT_GT(plain.size(), 20000u);
    expectSortsAsThePairwiseComparison(c.name, plain);
    expectMergesAsThePairwiseComparison(c.name, plain);

    // Mixed with other characters and longer digit runs: merges mix keys with
    // collator comparisons (a whole-folder sort of such names is the collator's
    // own).
    expectMergesAsThePairwiseComparison(c.name, generatedNames(23, 6000));
}

INSTANTIATE_TEST_SUITE_P(Locales, LocalNameOrderKeys, testing::Values(0, 1, 2));

// Pairs whose order turns on one detail of the key, against the collator's own
// answer (the pairwise comparison is checked against it elsewhere).
TEST(LocalNameOrderKeysTable, PairsOnTheEdgesOfTheKey)
{
    const struct {
        const char *first;
        const char *second;
    } pairs[] = {
        {"a", "a "},          // a name that starts another goes first
        {"a", "a0"},          // also when the rest is a number with no digits but zeros
        {"a0", "a00"},        // the same number: code point order decides
        {"a007", "a7"},       // leading zeros do not count, then code points
        {"a7", "a07b"},       // the number ties, then the rest of the name
        {"x9", "x10"},        // a shorter number is smaller
        {"x10", "x9a"},       // whatever follows
        {"18446744073709551615", "18446744073709551616"}, // 2^64 - 1 and 2^64
        {"99999999999999999999", "100000000000000000000"},
        {"File", "file"},     // case ties go by code point
        {"FILE2", "file10"},
        {"a b", "a-b"},
        {"~", "a"},
    };
    for (const LocaleCase &c : {LocaleCase{"C", QLocale::c(), true},
                               LocaleCase{"en_US", QLocale(QLocale::English, QLocale::UnitedStates), true}}) {
        LocaleScope scope(c.locale);
        for (const auto &p : pairs) {
            const QString a = QString::fromLatin1(p.first);
            const QString b = QString::fromLatin1(p.second);
            const int expected = NameCollation::compare(a, b) < 0 ? 0 : 1;
            std::vector<QString> names = {a, b};
            for (std::vector<uint32_t> order : {std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{1, 0}}) {
                LocalNameOrder::stableSortByName(names, order);
                EXPECT_EQ(order.front(), uint32_t(expected)) << c.name << ": \"" << p.first << "\" vs \"" << p.second << "\"";
            }
        }
    }
}

} // namespace
} // namespace mt
