/*
 * Decides whether a listed name may become a child node, and turns a printed time into a UTC date.
 * The time is read from left to right with one cursor, which the two small helpers move forward
 * only when they match, so each step starts where the last one ended. A failure at any point gives
 * no date rather than a partly read one.
 */
#include "rclone/RcloneEntry.h"

#include <QDate>
#include <QTime>

namespace mt {

namespace {

// Reads `count` ASCII digits at `pos`; false when any is missing.
bool readDigits(QStringView text, qsizetype &pos, int count, int &value)
{
    if (pos + count > text.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + int(c - u'0');
    }
    pos += count;
    value = v;
    return true;
}

// `b` is an optional second spelling, such as a lower-case letter. Its default of 0 means there is
// none, so a NUL in the text does not match by accident.
bool expect(QStringView text, qsizetype &pos, char16_t a, char16_t b = 0)
{
    if (pos >= text.size())
        return false;
    const char16_t c = text[pos].unicode();
    if (c != a && (b == 0 || c != b))
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<QDateTime> RcloneEntry::modifiedDate() const
{
    if (!modTime)
        return std::nullopt;
    return parseModTime(*modTime);
}

bool RcloneEntry::isUsableName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c.unicode() == 0)
            return false;
    return true;
}

std::optional<QDateTime> RcloneEntry::parseModTime(QStringView text)
{
    qsizetype pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, u'-') || !readDigits(text, pos, 2, month)
        || !expect(text, pos, u'-') || !readDigits(text, pos, 2, day) || !expect(text, pos, u'T', u't')
        || !readDigits(text, pos, 2, hour) || !expect(text, pos, u':') || !readDigits(text, pos, 2, minute)
        || !expect(text, pos, u':') || !readDigits(text, pos, 2, second))
        return std::nullopt;

    int millis = 0;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            if (digits < 3)
                millis = millis * 10 + int(text[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction up to milliseconds: ".5" is read as 5 and becomes 500. With
        // three or more digits, as in ".123987", `millis` is already 123 and the loop does not
        // run.
        for (int d = digits; d < 3; ++d)
            millis *= 10;
    }

    int offsetSeconds = 0;
    if (expect(text, pos, u'Z', u'z')) {
        // UTC
    } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!readDigits(text, pos, 2, oh))
            return std::nullopt;
        if (pos < text.size() && text[pos] == u':')
            ++pos;
        if (!readDigits(text, pos, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt; // no zone: the instant is unknown
    }
    // Text left over after the zone makes the whole time invalid.
    if (pos != text.size())
        return std::nullopt;

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    QDateTime utc(date, time, Qt::UTC);
    // The fields were read as if they were UTC, so the offset is taken away: 12:00:00+02:00 has an
    // offset of 7200 and becomes 10:00:00.
    utc = utc.addSecs(-offsetSeconds);
    return utc;
}

} // namespace mt
