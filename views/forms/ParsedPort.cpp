#include "forms/ParsedPort.h"

namespace mt {

std::optional<qint64> parsedPort(const QString &portText)
{
    const QString text = portText.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return std::nullopt;   // empty, or a lone sign
    for (qsizetype j = i; j < text.size(); ++j) {
        // Only ASCII digits: QString's own parser would also take other
        // scripts' digits and surrounding blanks.
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;   // beyond the 64-bit range
    return value;
}

} // namespace mt
