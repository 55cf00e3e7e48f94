// Conversion of a listed item's fields to node fields: sizes and times.
#include "rclone/RcloneEntry.h"

#include <gtest/gtest.h>

using namespace mt;

TEST(RcloneEntry, NegativeSizeCountsAsNone)
{
    // Both entries start from defaults. The folder's -1 must become 0, or it would lower the sum
    // of its parent.
    RcloneEntry folder;
    folder.rawSize = -1;
    folder.isDir = true;
    EXPECT_EQ(folder.nodeSize(), 0);
    RcloneEntry file;
    file.rawSize = 42;
    EXPECT_EQ(file.nodeSize(), 42);
}

TEST(RcloneEntry, ModTimeForms)
{
    const QDateTime base(QDate(2026, 12, 19), QTime(1, 1, 48), Qt::UTC);
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    // Offsets are taken off to reach UTC: 23:31:48 on the 18th at -01:30 is 90 minutes later in
    // UTC, 01:01:48 on the 19th. Fractions are cut, not rounded, so .999999999 stays at 999 ms and
    // does not carry into the next second.
    const Case cases[] = {
        {"2026-12-19T01:01:48Z", base},                                   // sftp, ftp, webdav
        {"2026-12-19T01:01:48.429096285Z", base.addMSecs(429)},           // local: nanoseconds, cut to ms
        {"2026-12-19T01:01:48.4Z", base.addMSecs(400)},
        {"2026-12-19T01:01:48.999999999Z", base.addMSecs(999)},
        {"2026-12-19T02:01:48+01:00", base},
        {"2026-12-18T23:31:48.000-01:30", base},
        {"2026-12-19T02:01:48+0100", base},
        {"2026-12-19t01:01:48z", base},
        {"2026-12-19T01:01:48", std::nullopt},      // no zone
        {"2026-12-19 01:01:48Z", std::nullopt},
        {"2026-12-19T01:01Z", std::nullopt},
        {"2026-12-19T01:01:48.Z", std::nullopt},
        {"2026-02-30T01:01:48Z", std::nullopt},
        {"2026-12-19T24:00:00Z", std::nullopt},
        {"2026-12-19T23:59:60Z", std::nullopt},
        {"2026-12-19T01:01:48+24:00", std::nullopt},
        {"2026-12-19T01:01:48Z ", std::nullopt},
        {"", std::nullopt},
        {"２026-12-19T01:01:48Z", std::nullopt}, // a full-width digit is no digit
    };
    for (const Case &c : cases) {
        const auto got = RcloneEntry::parseModTime(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.expected) << c.text;
        if (got) {
            // QDateTime compares moments, so a value still carrying a +01:00 offset would equal
            // the expected one. The UTC form needs its own check.
            EXPECT_EQ(got->timeSpec(), Qt::UTC) << c.text;
        }
    }
}

TEST(RcloneEntry, AbsentModTimeGivesNoDate)
{
    RcloneEntry e;
    // A default entry has no modTime, and that gives no date instead of an error.
    EXPECT_EQ(e.modifiedDate(), std::nullopt);
    e.modTime = QStringLiteral("2026-01-01T00:00:00Z");
    EXPECT_TRUE(e.modifiedDate().has_value());
}
