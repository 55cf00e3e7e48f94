// How long ago (or how far ahead) a moment is, in English words with the
// largest whole unit that fits: "now", "30 seconds ago", "1 hour ago",
// "yesterday", "3 days ago", "last week", "2 weeks ago", "last month",
// "last year", "5 years ago", and "in 2 hours", "tomorrow", "next week" ...
// for moments after `now`. Whole units are counted on the calendar (a month
// ago is the same day of the previous month), never rounded up.
//
//   mt::relativeDateText(cacheDate, QDateTime::currentDateTimeUtc());   // "2 hours ago"
//
// Both moments are compared in UTC. An invalid date gives an empty text.
#pragma once

#include <QDateTime>
#include <QString>

namespace mt {

QString relativeDateText(const QDateTime &date, const QDateTime &now);

} // namespace mt
