#include "format/SizeFormatter.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace mt {

namespace {

struct Unit {
    int64_t divisor;
    const char *suffix;  // includes the leading blank
};

Unit unitFor(int64_t n)
{
    if (n < 1'000'000)
        return {1'000, " KB"};
    if (n < 1'000'000'000)
        return {1'000'000, " MB"};
    if (n < 1'000'000'000'000)
        return {1'000'000'000, " GB"};
    return {1'000'000'000'000, " TB"};
}

// Writes v rounded to `digits` fraction digits (0 or 1) into out, ties to even
// on the shortest round-trip decimal digits of v, without a zero fraction.
// Returns the length, or 0 when the text does not fit.
int roundedDecimal(double v, int digits, char *out, size_t capacity)
{
    char shortest[40];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return 0;
    const std::string_view text(shortest, size_t(r.ptr - shortest));
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);

    // kept = whole digits followed by `digits` fraction digits; rest decides.
    std::string kept(whole);
    for (int i = 0; i < digits; ++i)
        kept.push_back(size_t(i) < fraction.size() ? fraction[size_t(i)] : '0');
    const std::string_view rest = fraction.size() > size_t(digits) ? fraction.substr(size_t(digits)) : std::string_view();
    bool roundUp = false;
    if (!rest.empty() && rest[0] >= '5') {
        const bool exactHalf = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos;
        roundUp = !exactHalf || (kept.back() - '0') % 2 == 1;
    }
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9')
            kept[size_t(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[size_t(i)];
    }
    std::string result = kept.substr(0, kept.size() - size_t(digits));
    if (digits > 0 && kept.back() != '0') {
        result.push_back('.');
        result.append(kept, kept.size() - size_t(digits), std::string::npos);
    }
    if (result.size() > capacity)
        return 0;
    std::memcpy(out, result.data(), result.size());
    return int(result.size());
}

} // namespace

QString SizeFormatter::string(int64_t n) const
{
    if (n < 1000)
        return QString::number(n) + QLatin1String(" bytes");

    const Unit unit = unitFor(n);
    const double v = double(n) / double(unit.divisor);
    const int fractionDigits = v < 100.0 ? 1 : 0;

    // Like the platform's decimal number formatter (ICU), round the shortest
    // decimal text that reads back as v, not v's exact binary value: 1050 bytes
    // is the decimal tie 1.05, which goes to the even digit ("1 KB"), although
    // the double nearest 1.05 lies slightly above it. to_chars never groups
    // digits and, unlike printf, ignores the C locale (Qt sets it from the
    // user's environment, which may use a comma).
    char buffer[48];
    int length = roundedDecimal(v, fractionDigits, buffer, sizeof buffer);
    if (length <= 0) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);  // shortest text of v
        length = result.ec == std::errc() ? int(result.ptr - buffer) : 0;
    }

    QString text;
    text.reserve(length + 3);
    text.append(QLatin1String(buffer, length));
    text.append(QLatin1String(unit.suffix));
    return text;
}

SizeFormatter &sharedSizeFormatter()
{
    // Function-local statics are initialised once, thread-safely.
    static SizeFormatter formatter;
    return formatter;
}

QString formatBytes(int64_t byteCount)
{
    return SizeFormatter().string(byteCount);
}

} // namespace mt
