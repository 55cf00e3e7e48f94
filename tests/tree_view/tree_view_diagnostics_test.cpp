// The tree browser's log: which switch values turn what on, where each line
// goes, and the exact shape of the standard-error copies.
#include "TreeDetailView/TreeViewDiagnostics.h"

#include "support/MessageCapture.h"
#include "support/ScopedEnv.h"
#include "support/StderrCapture.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace D = mt::TreeViewDiagnostics;
using mt::test::MessageCapture;
using mt::test::ScopedEnv;
using mt::test::StderrCapture;

constexpr const char *kTrace = "MARBLETHORNE_TREE_TRACE";
constexpr const char *kDebug = "MARBLETHORNE_TREE_DEBUG";

// A null value removes the variable, which is not the same as the empty string that one row of the
// matrix sets for both switches.
void setSwitch(ScopedEnv &env, const char *name, const char *value)
{
    if (value)
        env.set(name, value);
    else
        env.unset(name);
}

// One trace and one log line, as the browser writes them.
void writeBoth()
{
    // The path and line numbers are made up so that the expected suffixes, such as
    // "views/T.cpp:7", can be spelled out. The checks rely on the trace coming first.
    D::trace(QStringLiteral("ColumnList depth=0 keyPress Down"), "views/T.cpp", 7);
    D::log(QStringLiteral("TreeDetail root onAppear children=3"), "views/T.cpp", 9);
}

// Text such as "a\nb\n" splits into "a", "b" and an empty last piece, which is checked and
// dropped. No output at all gives just that empty piece, so the result is an empty list.
QStringList stderrLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.takeLast(), QString()) << "every copy ends in a line feed";
    return lines;
}

// One row of the matrix: the two variables' values, null for unset, and the expected results of
// traceEnabled() and stdoutEnabled(). Despite the latter's name, the copies are captured from
// standard error.
struct SwitchCase {
    const char *trace;
    const char *debug;
    bool traceOn;
    bool copyOn;
};

TEST(TreeViewDiagnostics, EnvironmentMatrix)
{
    // Only the exact text "1" turns a switch on: "true", "yes", "01", "0", the empty string and a
    // "1" with a space on either side count as off.
    const SwitchCase cases[] = {
        {nullptr, nullptr, false, false}, {"1", nullptr, true, false},   {nullptr, "1", false, true},
        {"1", "1", true, true},           {"true", "1", false, true},    {" 1", "1", false, true},
        {"1 ", nullptr, false, false},    {"", "", false, false},        {"1", "yes", true, false},
        {"1", "true", true, false},       {"01", "01", false, false},    {"0", "1", false, true},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(std::string("trace=") + (c.trace ? c.trace : "(unset)") + " debug="
                     + (c.debug ? c.debug : "(unset)"));
        ScopedEnv env;
        setSwitch(env, kTrace, c.trace);
        setSwitch(env, kDebug, c.debug);
        EXPECT_EQ(D::traceEnabled(), c.traceOn);
        EXPECT_EQ(D::stdoutEnabled(), c.copyOn);

        // Through the application's own message handler: the system log only,
        // standard error just for the copies the switches ask for.
        QStringList copies;
        {
            StderrCapture capture;
            writeBoth();
            copies = stderrLines(capture.finish());
        }
        // Same order as in writeBoth(). A trace copy needs both switches, a log copy just the
        // debug one, so trace "1" with debug unset yields no copies.
        QStringList expectedPrefixes;
        if (c.traceOn && c.copyOn)
            expectedPrefixes << QStringLiteral("[TreeView trace] ");
        if (c.copyOn)
            expectedPrefixes << QStringLiteral("[TreeView] ");
        ASSERT_EQ(copies.size(), expectedPrefixes.size()) << copies.join('|').toStdString();
        for (int i = 0; i < copies.size(); ++i)
            EXPECT_TRUE(copies[i].startsWith(expectedPrefixes[i])) << copies[i].toStdString();

        // What reaches the log: the trace entry at debug level only while
        // tracing is on, the log entry always, both under the TreeView category.
        std::vector<MessageCapture::Entry> entries;
        {
            // A second round, now with the messages collected as entries; this capture keeps the
            // copies out of the test's own output.
            StderrCapture quiet;
            MessageCapture log(nullptr, QString());
            writeBoth();
            entries = log.entries();
        }
        ASSERT_EQ(entries.size(), c.traceOn ? 2u : 1u);
        if (c.traceOn) {
            EXPECT_EQ(entries[0].type, QtDebugMsg);
            EXPECT_EQ(entries[0].message, QStringLiteral("ColumnList depth=0 keyPress Down \u2014 views/T.cpp:7"));
        }
        // The log entry is last in either case: second after the trace entry, or alone when
        // tracing is off.
        EXPECT_EQ(entries.back().type, QtInfoMsg);
        EXPECT_EQ(entries.back().message, QStringLiteral("TreeDetail root onAppear children=3 \u2014 views/T.cpp:9"));
        for (const MessageCapture::Entry &entry : entries)
            EXPECT_EQ(entry.category, QStringLiteral("MarblethorneTessivaneAppExec.TreeView"));
    }
}

TEST(TreeViewDiagnostics, CopiesCarryPrefixTimeMessageAndLocation)
{
    ScopedEnv env;
    env.set(kTrace, "1");
    env.set(kDebug, "1");
    const QDateTime before = QDateTime::currentDateTimeUtc();
    StderrCapture capture;
    D::trace(QStringLiteral("TreeDetail focusedDepth 0 \u2192 1 columns=2"), "views/TreeDetailView/A.cpp", 41);
    MT_TREE_LOG(QStringLiteral("TreeDetail horizontal ScrollView onAppear async scroll"));
    // Must stay directly below the MT_TREE_LOG call, since __LINE__ - 1 is the line the macro is
    // expected to report.
    const unsigned macroLine = __LINE__ - 1;
    const QStringList lines = stderrLines(capture.finish());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QRegularExpression shape(
        QStringLiteral("^\\[(TreeView trace|TreeView)\\] (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ) (.*)$"));
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpressionMatch traced = shape.match(lines[0]);
    const QRegularExpressionMatch logged = shape.match(lines[1]);
    ASSERT_TRUE(traced.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(logged.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(traced.captured(1), QStringLiteral("TreeView trace"));
    EXPECT_EQ(traced.captured(3),
              QStringLiteral("TreeDetail focusedDepth 0 \u2192 1 columns=2 \u2014 views/TreeDetailView/A.cpp:41"));
    EXPECT_EQ(logged.captured(1), QStringLiteral("TreeView"));
    EXPECT_EQ(logged.captured(3), QStringLiteral("TreeDetail horizontal ScrollView onAppear async scroll \u2014 "
                                                 "tests/tree_view/tree_view_diagnostics_test.cpp:")
                                      + QString::number(macroLine));
    for (const QRegularExpressionMatch &m : {traced, logged}) {
        const QDateTime stamp = QDateTime::fromString(m.captured(2), Qt::ISODate);
        ASSERT_TRUE(stamp.isValid());
        EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
        // Compared in whole seconds because the stamp has no fraction: a copy written at
        // 12:00:00.800 is stamped 12:00:00, which would look earlier than a start at 12:00:00.700.
        EXPECT_GE(stamp.toSecsSinceEpoch(), before.toSecsSinceEpoch());
        EXPECT_LE(stamp.toSecsSinceEpoch(), after.toSecsSinceEpoch());
    }
}

// Flips the switches between messages within one capture, so values read once and kept would fail.
// "a" finds tracing off, "b" finds both on, "c" and "d" find debug "0", "e" finds trace "true",
// and "g" needs just debug, which leaves "b" and "g" as the copies.
TEST(TreeViewDiagnostics, SwitchesAreReadAtEveryMessage)
{
    ScopedEnv env;
    env.set(kDebug, "1");
    env.unset(kTrace);
    StderrCapture capture;
    D::trace(QStringLiteral("a"), "f", 1);
    env.set(kTrace, "1");
    D::trace(QStringLiteral("b"), "f", 2);
    env.set(kDebug, "0");
    D::trace(QStringLiteral("c"), "f", 3);
    D::log(QStringLiteral("d"), "f", 4);
    env.set(kDebug, "1");
    env.set(kTrace, "true");
    D::trace(QStringLiteral("e"), "f", 5);
    D::log(QStringLiteral("g"), "f", 6);
    QStringList messages;
    // The last three space-separated fields are message, dash and location, so the prefix and the
    // varying time fall away. This works because the messages here hold no spaces.
    for (const QString &line : stderrLines(capture.finish()))
        messages << line.section(QLatin1Char(' '), -3);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("b \u2014 f:2"), QStringLiteral("g \u2014 f:6")}));
}

TEST(TreeViewDiagnostics, SubsystemWithoutABundle)
{
    EXPECT_EQ(D::subsystem(), QStringLiteral("MarblethorneTessivaneAppExec"));
    EXPECT_STREQ(D::categoryName(), "MarblethorneTessivaneAppExec.TreeView");
}

} // namespace
