// Relative dates in words: the largest whole calendar unit, named forms for
// one day, week, month or year, past and future.
#include "kit/RelativeDateText.h"

#include "support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace mt;

TEST(RelativeDateText, TheLargestWholeUnitInWordsPastAndFuture)
{
    // A fixed moment in a leap year: one month back is 15 February, 29 days earlier, so 27 days
    // back is still counted in weeks.
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0, 0), Qt::UTC);
    struct Case {
        QDateTime date;
        QString text;
    };
    // Units are cut down, never rounded: 119 seconds is 1 minute, 47 hours is one day and 27 days
    // is 3 weeks. The rows sit on both sides of the limits, so a year less one second still reads
    // as 11 months.
    const Case cases[] = {
        {now, "now"},
        {now.addMSecs(-400), "now"},
        {now.addSecs(-1), "1 second ago"},
        {now.addSecs(-59), "59 seconds ago"},
        {now.addSecs(-60), "1 minute ago"},
        {now.addSecs(-119), "1 minute ago"},
        {now.addSecs(-3599), "59 minutes ago"},
        {now.addSecs(-3600), "1 hour ago"},
        {now.addSecs(-(23 * 3600 + 3599)), "23 hours ago"},
        {now.addDays(-1), "yesterday"},
        {now.addSecs(-47 * 3600), "yesterday"},
        {now.addDays(-2), "2 days ago"},
        {now.addDays(-6), "6 days ago"},
        {now.addDays(-7), "last week"},
        {now.addDays(-13), "last week"},
        {now.addDays(-14), "2 weeks ago"},
        {now.addDays(-27), "3 weeks ago"},
        {now.addMonths(-1), "last month"},           // 15 February
        {now.addMonths(-11), "11 months ago"},
        {now.addYears(-1), "last year"},
        {now.addYears(-1).addSecs(1), "11 months ago"},
        {now.addYears(-5), "5 years ago"},
        {now.addSecs(5), "in 5 seconds"},
        {now.addSecs(60), "in 1 minute"},
        {now.addSecs(2 * 3600 + 10), "in 2 hours"},
        {now.addDays(1), "tomorrow"},
        {now.addDays(3), "in 3 days"},
        {now.addDays(7), "next week"},
        {now.addDays(21), "in 3 weeks"},
        {now.addMonths(1), "next month"},
        {now.addMonths(2), "in 2 months"},
        {now.addYears(1), "next year"},
        {now.addYears(30), "in 30 years"},
        // The same moment written in another zone.
        {now.addSecs(-7200).toTimeZone(QTimeZone(3600 * 5)), "2 hours ago"},
    };
    // The failing date is printed with its milliseconds, without which the row 400 ms back would
    // look the same as now.
    for (const Case &c : cases)
        EXPECT_EQ(relativeDateText(c.date, now), c.text) << c.date.toString(Qt::ISODateWithMs).toStdString();
}

TEST(RelativeDateText, MonthsAndYearsAreCountedOnTheCalendar)
{
    // 31 January to 1 March: one whole month (to the last day of February).
    const QDateTime march1(QDate(2023, 3, 1), QTime(9, 0), Qt::UTC);
    // Only 29 days lie between these dates, so a month of a fixed 30 days would give weeks here.
    // On the calendar, 31 January plus one month is clamped to 28 February, which is already past.
    EXPECT_EQ(relativeDateText(QDateTime(QDate(2023, 1, 31), QTime(9, 0), Qt::UTC), march1), "last month");
    // 1 February to 28 February: not yet a month.
    const QDateTime feb28(QDate(2023, 2, 28), QTime(9, 0), Qt::UTC);
    // One month after 1 February is 1 March, still ahead, so the 27 days are counted as 3 whole
    // weeks with 6 days dropped.
    EXPECT_EQ(relativeDateText(QDateTime(QDate(2023, 2, 1), QTime(9, 0), Qt::UTC), feb28), "3 weeks ago");
    // 29 February to the next 28 February.
    EXPECT_EQ(relativeDateText(QDateTime(QDate(2024, 2, 29), QTime(9, 0), Qt::UTC), feb28.addYears(2)),
              "last year");
    // An invalid date on either side leaves no span to measure, and the text is empty.
    EXPECT_EQ(relativeDateText(QDateTime(), march1), "");
    EXPECT_EQ(relativeDateText(march1, QDateTime()), "");
}
