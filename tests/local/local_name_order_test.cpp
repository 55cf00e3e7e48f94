// The listing order of a folder: the name collation of the current locale,
// stable, reproduced without a collator call for plain names.
#include "local/LocalNameOrder.h"
#include "tree/NameCollation.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace mt {
namespace {

// Random and hand-picked names go through LocalNameOrder and through NameCollation, and the two
// must agree on each pair and on whole sorted folders. Comparisons are reduced to their sign
// first, because only the sign carries meaning. The order depends on the default locale, so the
// tests that need a certain one hold a LocaleScope while they compare.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The sort moves indices, not strings, and the names are read out through them at the end. For
// file2, file10, File1 the order 0, 1, 2 becomes 2, 0, 1.
QStringList sorted(const QStringList &names)
{
    std::vector<QString> v(names.begin(), names.end());
    std::vector<uint32_t> order(v.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    LocalNameOrder::stableSortByName(v, order);
    QStringList out;
    for (uint32_t i : order)
        out << v[i];
    return out;
}

// Restores the default locale when the test ends.
class LocaleScope {
public:
    // The member is initialized before the body runs, so it holds the previous default and not the
    // new one.
    explicit LocaleScope(const QLocale &l) : m_old(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

TEST(LocalNameOrder, FollowsTheFinderLikeOrder)
{
    // Case does not separate File1 from file2, and digit runs compare as numbers, so 2 comes
    // before 10.
    EXPECT_EQ(sorted({"file2", "file10", "File1"}), QStringList({"File1", "file2", "file10"}));
    EXPECT_EQ(sorted({"b", ".profile", "a"}), QStringList({".profile", "a", "b"}));
    EXPECT_EQ(sorted({"x10y", "x9y", "x9"}), QStringList({"x9", "x9y", "x10y"}));
}

TEST(LocalNameOrder, NamesThatCollateTheSameGoByCodePointWhateverTheListingOrder)
{
    // Capitals have lower code points than small letters, so ALPHA leads. The pairs below are
    // given in both orders because a stable sort alone would leave equal names as they were
    // listed.
    EXPECT_EQ(sorted({"Alpha", "alpha", "ALPHA"}), QStringList({"ALPHA", "Alpha", "alpha"}));
    EXPECT_EQ(sorted({"alpha", "Alpha"}), QStringList({"Alpha", "alpha"}));
    EXPECT_EQ(sorted({"Alpha", "alpha"}), QStringList({"Alpha", "alpha"}));
    EXPECT_EQ(sorted({"file7", "file07"}), QStringList({"file07", "file7"}));
    EXPECT_EQ(sorted({"file07", "file7"}), QStringList({"file07", "file7"}));
}

// Random names over a small alphabet with digits, blanks and punctuation, so
// that digit runs, ties and near-ties are frequent.
QString randomName(std::mt19937 &rng)
{
    static const char alphabet[] = "aAbBzZ019 _-.~#()";
    std::uniform_int_distribution<int> len(0, 8);
    // sizeof counts the closing zero byte too: 17 characters give 18, so the last valid index is
    // 16.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    QString s;
    const int n = len(rng);
    for (int i = 0; i < n; ++i)
        s.append(QLatin1Char(alphabet[pick(rng)]));
    return s;
}

// Works under whatever default locale the caller has set; the argument only labels the failures.
void expectSameAsCollator(const char *locale)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 40000; ++i) {
        const QString a = randomName(rng);
        const QString b = randomName(rng);
        ASSERT_EQ(sign(LocalNameOrder::compare(a, b)), sign(NameCollation::compare(a, b)))
            << locale << ": \"" << a.toStdString() << "\" vs \"" << b.toStdString() << "\"";
    }
    // A whole folder sorted both ways.
    std::vector<QString> names;
    for (int i = 0; i < 500; ++i)
        names.push_back(randomName(rng));
    std::vector<uint32_t> ours(names.size()), theirs(names.size());
    for (uint32_t i = 0; i < ours.size(); ++i)
        ours[i] = theirs[i] = i;
    LocalNameOrder::stableSortByName(names, ours);
    // Random names repeat, the empty one above all, and a stable sort keeps repeats in listing
    // order. That makes the index lists comparable one to one.
    std::stable_sort(theirs.begin(), theirs.end(),
                     [&](uint32_t x, uint32_t y) { return NameCollation::compare(names[x], names[y]) < 0; });
    EXPECT_EQ(ours, theirs) << locale;
}

TEST(LocalNameOrder, AgreesWithTheCollatorInEnglish)
{
    LocaleScope scope(QLocale(QLocale::English, QLocale::UnitedStates));
    // Without this check the comparison below would prove nothing about the table, since it would
    // also pass if the collator answered for every pair.
    EXPECT_TRUE(LocalNameOrder::asciiTableInUse());
    expectSameAsCollator("en_US");
}

TEST(LocalNameOrder, AgreesWithTheCollatorInTheCLocale)
{
    LocaleScope scope(QLocale::c());
    EXPECT_TRUE(LocalNameOrder::asciiTableInUse());
    expectSameAsCollator("C");
}

TEST(LocalNameOrder, LeavesLocalesWithContractionsToTheCollator)
{
    // Czech sorts "ch" after "h": a table of single characters cannot say so.
    LocaleScope scope(QLocale(QLocale::Czech, QLocale::Czechia));
    // With the table off, the results must still match the collator's.
    EXPECT_FALSE(LocalNameOrder::asciiTableInUse());
    expectSameAsCollator("cs_CZ");
}

TEST(LocalNameOrder, MergingSortedRunsIsAStableSortOfTheWhole)
{
    std::mt19937 rng(5);
    std::vector<QString> names;
    // Every 97th name is the same accented word, 31 in all, which puts equal names and characters
    // outside ASCII into many runs.
    for (int i = 0; i < 3000; ++i)
        names.push_back(i % 97 == 0 ? QStringLiteral("\u00e9t\u00e9") : randomName(rng));
    // Consecutive parts, each sorted on its own, as big folders are read.
    std::vector<std::vector<uint32_t>> runs;
    // 3000 is not a multiple of 257: there are 11 full runs and a last one of 173 names.
    for (uint32_t from = 0; from < names.size(); from += 257) {
        std::vector<uint32_t> run;
        for (uint32_t i = from; i < std::min<uint32_t>(uint32_t(names.size()), from + 257); ++i)
            run.push_back(i);
        LocalNameOrder::stableSortByName(names, run);
        runs.push_back(run);
    }
    std::vector<uint32_t> whole(names.size());
    for (uint32_t i = 0; i < whole.size(); ++i)
        whole[i] = i;
    std::stable_sort(whole.begin(), whole.end(),
                     [&](uint32_t x, uint32_t y) { return NameCollation::compare(names[x], names[y]) < 0; });
    // Equal names in different runs must keep their listing order, so a tie goes to the earlier
    // run.
    EXPECT_EQ(LocalNameOrder::mergeSortedRuns(names, runs), whole);
}

TEST(LocalNameOrder, OtherCharactersGoToTheCollator)
{
    const QString names[] = {QStringLiteral("\u00e9t\u00e9"), QStringLiteral("ete"), QStringLiteral("\u00c5sa"),
                             QStringLiteral("Zebra"), QStringLiteral("a\tb"), QString::fromUtf8("\xf0\x9f\x93\x81")};
    // The double loop takes each pair both ways round and each name with itself, so reversed and
    // equal results are covered too.
    for (const QString &a : names)
        for (const QString &b : names)
            EXPECT_EQ(sign(LocalNameOrder::compare(a, b)), sign(NameCollation::compare(a, b)));
    // A digit run too long for the table.
    const QString longA = QStringLiteral("n") + QString(150, QLatin1Char('9'));
    // The numbers differ by one: 150 nines against a 1 with 150 zeros, which has 151 digits.
    const QString longB = QStringLiteral("n1") + QString(150, QLatin1Char('0'));
    EXPECT_EQ(sign(LocalNameOrder::compare(longA, longB)), sign(NameCollation::compare(longA, longB)));
}

} // namespace
} // namespace mt
