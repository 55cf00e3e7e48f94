/*
 * Splits the distance between two moments into calendar years and months first, then cuts the rest
 * into weeks, days, hours, minutes and seconds of fixed length. The first amount that is not zero,
 * from the largest unit down, picks the words; smaller ones are dropped. Past and future share the
 * arithmetic by ordering the two moments and remembering the direction.
 */
#include "kit/RelativeDateText.h"

#include <QCoreApplication>

#include <array>

namespace mt {

namespace {

enum class Unit { Year, Month, Week, Day, Hour, Minute, Second };

// lastOne and nextOne must be set or null together: relativeDateText() tests only lastOne before
// using either.
struct UnitWords {
    const char *one;
    const char *many;
    const char *lastOne;  // the named form of one unit back, when English has one
    const char *nextOne;
};

const UnitWords &wordsOf(Unit unit)
{
    // Indexed by the value of Unit, so the rows must keep the order of the enumerators.
    static const std::array<UnitWords, 7> words{{
        {"year", "years", "last year", "next year"},
        {"month", "months", "last month", "next month"},
        {"week", "weeks", "last week", "next week"},
        {"day", "days", "yesterday", "tomorrow"},
        {"hour", "hours", nullptr, nullptr},
        {"minute", "minutes", nullptr, nullptr},
        {"second", "seconds", nullptr, nullptr},
    }};
    return words[size_t(unit)];
}

QString tr(const char *text)
{
    return QCoreApplication::translate("RelativeDateText", text);
}

// The whole years, then months, from `from` to `to` (from <= to), with the
// moment they reach.
struct CalendarSteps {
    int years = 0;
    int months = 0;
    QDateTime reached;
};

CalendarSteps calendarSteps(const QDateTime &from, const QDateTime &to)
{
    CalendarSteps s;
    const int monthsApart = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    // At most one step too many: the day or time of `to` may come before
    // that of `from` in its month.
    int months = std::max(0, monthsApart);
    // Each try adds all the months to `from` at once, because addMonths() shortens to the month's
    // last day and repeated steps would lose the original day. From 31 January to 1 March 2023,
    // two months reach 31 March, which is too late, so one month is kept and `reached` is 28
    // February.
    while (months > 0 && from.addMonths(months) > to)
        --months;
    s.years = months / 12;
    s.months = months % 12;
    s.reached = from.addMonths(months);
    return s;
}

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const QDateTime a = date.toUTC();
    const QDateTime b = now.toUTC();
    const bool future = a > b;
    const QDateTime from = future ? b : a;
    const QDateTime to = future ? a : b;

    const CalendarSteps steps = calendarSteps(from, to);
    // Less than a month is left here, so the weeks below come to 4 at most. A rest of 10 days
    // gives 1 week and 3 days, and reads "last week".
    const qint64 seconds = steps.reached.secsTo(to);
    const qint64 days = seconds / 86400;
    const std::array<std::pair<Unit, qint64>, 7> amounts{{
        {Unit::Year, steps.years},
        {Unit::Month, steps.months},
        {Unit::Week, days / 7},
        {Unit::Day, days % 7},
        {Unit::Hour, seconds % 86400 / 3600},
        {Unit::Minute, seconds % 3600 / 60},
        {Unit::Second, seconds % 60},
    }};
    for (const auto &[unit, amount] : amounts) {
        if (amount == 0)
            continue;
        const UnitWords &w = wordsOf(unit);
        if (amount == 1 && w.lastOne)
            return tr(future ? w.nextOne : w.lastOne);
        const QString count = QStringLiteral("%1 %2").arg(amount).arg(tr(amount == 1 ? w.one : w.many));
        return future ? tr("in %1").arg(count) : tr("%1 ago").arg(count);
    }
    // Every amount was zero: the moments are less than a second apart.
    return tr("now");
}

} // namespace mt
