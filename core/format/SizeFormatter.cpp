#include "format/SizeFormatter.h"

#include <charconv>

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

} // namespace

QString SizeFormatter::string(int64_t n) const
{
    if (n < 1000)
        return QString::number(n) + QLatin1String(" bytes");

    const Unit unit = unitFor(n);
    const double v = double(n) / double(unit.divisor);
    const int fractionDigits = v < 100.0 ? 1 : 0;

    // to_chars rounds the exact binary value of v to the nearest decimal (exact
    // ties go to even), never groups digits and, unlike printf, ignores the C
    // locale (Qt sets it from the user's environment, which may use a comma).
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, fractionDigits);
    if (result.ec != std::errc())
        result = std::to_chars(buffer, buffer + sizeof buffer, v);  // shortest text of v
    int length = result.ec == std::errc() ? int(result.ptr - buffer) : 0;
    // A zero fraction is never shown: "1.0" reads "1".
    if (fractionDigits > 0 && length >= 2 && buffer[length - 1] == '0' && buffer[length - 2] == '.')
        length -= 2;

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
