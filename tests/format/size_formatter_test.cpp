// Byte texts: the fixed table, every KB value against an independent rounding
// of the shortest decimal digits, and the locale independence of the output.
#include "format/SizeFormatter.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

struct ByteText {
    int64_t bytes;
    const char *text;
};

const ByteText kTable[] = {
    {0, "0 bytes"},
    {1, "1 bytes"},
    {999, "999 bytes"},
    {-5, "-5 bytes"},
    {1000, "1 KB"},
    {1040, "1 KB"},
    {1060, "1.1 KB"},
    {1240, "1.2 KB"},
    {1260, "1.3 KB"},
    {99'940, "99.9 KB"},
    {99'960, "100 KB"},
    {150'000, "150 KB"},
    {999'999, "1000 KB"},
    {1'000'000, "1 MB"},
    {2'500'000'000, "2.5 GB"},
    {1'000'000'000'000, "1 TB"},
    {5'000'000'000'000'000, "5000 TB"},
    // Unit boundaries, extremes and negatives beyond the single digits.
    {-1, "-1 bytes"},
    {-1'500'000, "-1500000 bytes"},
    {INT64_MIN, "-9223372036854775808 bytes"},
    {99'950, "100 KB"},
    {100'000, "100 KB"},
    {999'999'999, "1000 MB"},
    {1'000'000'000, "1 GB"},
    {999'999'999'999, "1000 GB"},
    {12'345'678, "12.3 MB"},
    {123'456'789, "123 MB"},
    {INT64_MAX, "9223372 TB"},
};

// The binary double v rounded to `digits` decimals exactly: v = m * 2^e is
// scaled by 10^digits and divided with integer arithmetic, ties to even. This
// does not go through any formatting library.
std::string exactRounded(double v, int digits)
{
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent);  // v = fraction * 2^exponent
    const auto mantissa = static_cast<unsigned __int128>(std::ldexp(fraction, 53));
    exponent -= 53;
    unsigned __int128 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    unsigned __int128 numerator = mantissa * scale;
    unsigned __int128 quotient;
    if (exponent >= 0) {
        quotient = numerator << exponent;
    } else {
        const unsigned __int128 denominator = static_cast<unsigned __int128>(1) << -exponent;
        quotient = numerator / denominator;
        const unsigned __int128 twiceRemainder = (numerator % denominator) * 2;
        if (twiceRemainder > denominator || (twiceRemainder == denominator && (quotient & 1)))
            ++quotient;
    }
    std::string whole = std::to_string(static_cast<uint64_t>(quotient / scale));
    if (digits == 0)
        return whole;
    const auto tenth = static_cast<unsigned>(quotient % scale);
    return tenth == 0 ? whole : whole + "." + std::to_string(tenth);
}

// Rounding as a decimal formatter that first takes the shortest round-trip
// digits of the double and then rounds those digits, ties to even.
std::string shortestDigitsRounded(double v, int digits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    const auto point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    fraction.resize(std::max<size_t>(fraction.size(), size_t(digits) + 1), '0');
    std::string kept = whole + fraction.substr(0, digits);
    const std::string rest = fraction.substr(digits);
    const bool above = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool tie = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
    if (above || (tie && (kept.back() - '0') % 2 == 1)) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i];
    }
    std::string out = kept.substr(0, kept.size() - digits);
    if (digits > 0 && kept.back() != '0')
        out += "." + kept.substr(kept.size() - digits);
    return out;
}

std::string expectedText(int64_t n, bool shortestFirst = false)
{
    int64_t divisor = 1000;
    const char *unit = " KB";
    if (n >= 1'000'000'000'000) {
        divisor = 1'000'000'000'000;
        unit = " TB";
    } else if (n >= 1'000'000'000) {
        divisor = 1'000'000'000;
        unit = " GB";
    } else if (n >= 1'000'000) {
        divisor = 1'000'000;
        unit = " MB";
    }
    const double v = double(n) / double(divisor);
    const int digits = v < 100 ? 1 : 0;
    return (shortestFirst ? shortestDigitsRounded(v, digits) : exactRounded(v, digits)) + unit;
}

TEST(SizeFormatter, GivesTheTableTexts)
{
    const mt::SizeFormatter formatter;
    for (const ByteText &row : kTable) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(formatter.string(row.bytes).toStdString(), row.text);
        EXPECT_EQ(mt::formatBytes(row.bytes).toStdString(), row.text);
        EXPECT_EQ(mt::sharedSizeFormatter().string(row.bytes).toStdString(), row.text);
    }
}

TEST(SizeFormatter, TableAgreesWithBothRoundingReadings)
{
    // None of the table's values is a decimal tie, so rounding the binary
    // quotient and rounding its shortest decimal digits give the same texts.
    for (const ByteText &row : kTable) {
        if (row.bytes < 1000)
            continue;
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(expectedText(row.bytes), row.text);
        EXPECT_EQ(expectedText(row.bytes, true), row.text);
    }
}

TEST(SizeFormatter, EveryKilobyteValueRoundsTheShortestDecimal)
{
    const mt::SizeFormatter formatter;
    int mismatches = 0;
    for (int64_t n = 1000; n < 1'000'000; ++n) {
        const std::string got = formatter.string(n).toStdString();
        const std::string want = expectedText(n, true);
        if (got != want && ++mismatches <= 10)
            ADD_FAILURE() << n << ": got " << got << ", want " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SizeFormatter, LargerUnitsRoundTheShortestDecimal)
{
    const mt::SizeFormatter formatter;
    for (int64_t base : {int64_t(1'000'000), int64_t(1'000'000'000), int64_t(1'000'000'000'000)}) {
        // Steps of half a display digit land on every decimal tie of the unit.
        for (int64_t k = 20; k < 20'000; ++k) {
            const int64_t n = k * (base / 200) + (k % 3) - 1;
            if (n < base)
                continue;
            ASSERT_EQ(formatter.string(n).toStdString(), expectedText(n, true)) << n;
        }
    }
}

TEST(SizeFormatter, DecimalTiesGoToTheEvenDigit)
{
    // A decimal tie such as 1.05 KB goes to the even digit, as the platform's
    // decimal formatter rounds it, even where the nearest double lies just
    // above or below the tie.
    const ByteText ties[] = {
        {1050, "1 KB"},      // double 1.0500000000000000444...
        {1150, "1.2 KB"},    // double 1.1499999999999999111...
        {1250, "1.2 KB"},
        {1350, "1.4 KB"},
        {1750, "1.8 KB"},
        {2050, "2 KB"},
        {99'950, "100 KB"},
        {100'500, "100 KB"},
        {101'500, "102 KB"},
        {2'250'000, "2.2 MB"},
        {2'750'000'000, "2.8 GB"},
    };
    for (const ByteText &row : ties) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(mt::formatBytes(row.bytes).toStdString(), row.text);
    }
}

TEST(SizeFormatter, ReadingsDifferOnlyAtDecimalTies)
{
    // Rounding the exact binary value instead (printf's reading) would change
    // only values that are decimal ties; everywhere else the two readings agree.
    int differing = 0;
    for (int64_t n = 1000; n < 1'000'000; ++n) {
        if (expectedText(n) == expectedText(n, true))
            continue;
        ++differing;
        const bool decimalTie = n < 100'000 ? n % 100 == 50 : n % 1000 == 500;
        EXPECT_TRUE(decimalTie) << n;
    }
    EXPECT_GT(differing, 0);
}

TEST(SizeFormatter, IgnoresTheUserLocale)
{
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string previousNumeric = std::setlocale(LC_NUMERIC, nullptr);
    const bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    EXPECT_EQ(mt::formatBytes(1260).toStdString(), "1.3 KB");
    EXPECT_EQ(mt::formatBytes(5'000'000'000'000'000).toStdString(), "5000 TB");
    EXPECT_EQ(mt::formatBytes(-1234).toStdString(), "-1234 bytes");

    std::setlocale(LC_NUMERIC, previousNumeric.c_str());
    QLocale::setDefault(previousDefault);
    if (!commaLocale)
        GTEST_SKIP() << "no de_DE.UTF-8 C locale on this machine; only the Qt default locale was changed";
}

} // namespace
