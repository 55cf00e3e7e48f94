// The scan log: its system-log entries and the standard-error copies that the
// developer switch turns on.
#include "diagnostics/ScanDiagnostics.h"

#include "platform/Logging.h"
#include "support/StderrCapture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace D = mt::ScanDiagnostics;

constexpr const char *kSwitch = "MARBLETHORNE_SCAN_DEBUG";

// The scan's copies come from a writer thread: wait for them before reading.
class StderrCapture : public mt::test::StderrCapture {
public:
    StderrCapture() : mt::test::StderrCapture(&D::flushForTesting) {}
};

// Starts every test with the switch unset, whatever the surrounding environment says, and puts the
// earlier value back afterwards.
class ScanDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The optional keeps "set but empty" apart from "not set"; qgetenv alone returns an empty
        // array for both.
        if (qEnvironmentVariableIsSet(kSwitch))
            m_previous = qgetenv(kSwitch);
        qunsetenv(kSwitch);
    }
    void TearDown() override
    {
        if (m_previous)
            qputenv(kSwitch, *m_previous);
        else
            qunsetenv(kSwitch);
    }

private:
    std::optional<QByteArray> m_previous;
};

// Group 1 is the UTC time in whole seconds, group 2 everything after it: the message together with
// its source suffix.
const QRegularExpression kLine(QStringLiteral("^\\[Scan\\] (\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z) (.*)$"));

// Every line ends with a line break, so splitting "a\nb\n" gives "a", "b" and an empty rest, which
// is dropped. Empty text splits into one empty string and so ends as an empty list.
QStringList linesOf(const QString &text)
{
    // Without this check a last line that was cut short would be removed below without a trace.
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1Char('\n')));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

TEST_F(ScanDiagnosticsTest, NothingOnStandardErrorUnlessTheSwitchIsExactlyOne)
{
    // The cast gives the null entry the same type as the strings; a bare nullptr would keep the
    // list's element type from being deduced. Null stands for the unset variable, which is tested
    // apart from the empty value.
    for (const char *value : {static_cast<const char *>(nullptr), "", "true", "01", "1 ", " 1", "yes", "0"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        if (value)
            qputenv(kSwitch, value);
        else
            qunsetenv(kSwitch);
        // A new capture for each value, so output caused by one value cannot be blamed on another.
        StderrCapture capture;
        D::log(QStringLiteral("quiet"), "core/Walker", 1);
        MT_SCAN_LOG(QStringLiteral("quiet too"));
        EXPECT_EQ(capture.finish(), QString());
    }
}

TEST_F(ScanDiagnosticsTest, CopiesCarryTimeMessageAndSuffix)
{
    qputenv(kSwitch, "1");
    StderrCapture capture;
    // The two readings enclose the call, so the stamp has to lie between them.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    D::log(QStringLiteral("skipped /proc"), "core/Walker", 42);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QStringList lines = linesOf(capture.finish());

    ASSERT_EQ(lines.size(), 1);
    const QRegularExpressionMatch match = kLine.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(match.captured(2), QStringLiteral("skipped /proc \u2014 core/Walker:42"));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODate);
    ASSERT_TRUE(stamp.isValid());
    EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
    // Compared in whole seconds because the stamp has no fraction: a call at 10.7 s is stamped 10,
    // which would look earlier than a reading taken at 10.6 s.
    EXPECT_GE(stamp.toSecsSinceEpoch(), before.toSecsSinceEpoch());
    EXPECT_LE(stamp.toSecsSinceEpoch(), after.toSecsSinceEpoch());
}

TEST_F(ScanDiagnosticsTest, SwitchIsReadOnEveryCall)
{
    // One capture spans all four calls while the switch changes under it. A value remembered from
    // the first call would let b and c through as well.
    StderrCapture capture;
    qputenv(kSwitch, "1");
    D::log(QStringLiteral("a"), "f", 1);
    qputenv(kSwitch, "0");
    D::log(QStringLiteral("b"), "f", 2);
    qunsetenv(kSwitch);
    D::log(QStringLiteral("c"), "f", 3);
    qputenv(kSwitch, "1");
    D::log(QStringLiteral("d"), "f", 4);
    QStringList messages;
    for (const QString &line : linesOf(capture.finish()))
        messages << kLine.match(line).captured(2);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("a \u2014 f:1"), QStringLiteral("d \u2014 f:4")}));
}

TEST_F(ScanDiagnosticsTest, CallersNeverWaitForStandardErrorAndOrderHolds)
{
    qputenv(kSwitch, "1");
    StderrCapture capture;
    // About 1 MB while nobody reads the pipe (which holds 64 KB): every call
    // must still return.
    const QString padding(180, QLatin1Char('.'));
    constexpr int kCount = 5000;
    // The index goes into the message and into the line number, so a lost, repeated or swapped
    // entry shows up in the comparison below.
    for (int i = 0; i < kCount; ++i)
        D::log(QString::number(i) + padding, "core/Walker", unsigned(i));
    const QStringList lines = linesOf(capture.finish());

    // Has to stop the test on a mismatch, since the loop below indexes lines up to kCount.
    ASSERT_EQ(lines.size(), kCount);
    for (int i = 0; i < kCount; ++i) {
        const QString expected = QString::number(i) + padding + QStringLiteral(" \u2014 core/Walker:")
            + QString::number(i);
        ASSERT_EQ(kLine.match(lines[i]).captured(2), expected) << i;
    }
}

TEST_F(ScanDiagnosticsTest, LinesOfEachThreadKeepTheirOrder)
{
    qputenv(kSwitch, "1");
    StderrCapture capture;
    // Reading is asked for before the writers start, unlike in the test above, where the output is
    // left to pile up.
    capture.startReading();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                D::log(QStringLiteral("t%1 %2").arg(t).arg(i), "core/Walker", 7);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const QStringList lines = linesOf(capture.finish());

    ASSERT_EQ(lines.size(), kThreads * kPerThread);
    // Holds, for each thread, the number its next line must carry. Lines of different threads may
    // interleave in any way; only the order within one thread is checked.
    std::vector<int> next(kThreads, 0);
    // One digit is enough for the thread number as long as kThreads does not exceed 10.
    const QRegularExpression message(QStringLiteral("^t(\\d) (\\d+) \u2014 core/Walker:7$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = message.match(kLine.match(line).captured(2));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int t = m.captured(1).toInt();
        ASSERT_EQ(m.captured(2).toInt(), next[t]) << "thread " << t;
        ++next[t];
    }
}

// Captures what the project's categories hand to the message handler.
struct HandledMessage {
    QtMsgType type;
    QString category;
    QString text;
};
// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own. The test using it clears it first.
std::vector<HandledMessage> g_handled;

void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The category is copied into a QString, so the record does not depend on the context once the
    // handler has returned.
    g_handled.push_back({type, QString::fromUtf8(context.category), text});
}

TEST_F(ScanDiagnosticsTest, EveryMessageGoesToTheSystemLogWithItsSuffix)
{
    g_handled.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordingHandler);
    // Logged while the switch is still unset: the system log gets the message either way, and the
    // switch governs only the copy on standard error.
    D::log(QStringLiteral("merged 12 entries"), "core/Walker", 42);
    qputenv(kSwitch, "1");
    {
        StderrCapture capture;  // keep the copy off the test's output
        // The expected line number is counted back from __LINE__ just below, so no line may be
        // added or removed between this call and macroLine.
        MT_SCAN_LOG(QStringLiteral("from the macro"));
    }
    const unsigned macroLine = __LINE__ - 2;
    // Put back before the checks, because a failing ASSERT leaves the test at once and the
    // recording handler would then stay installed for later tests.
    qInstallMessageHandler(previous);

    ASSERT_EQ(g_handled.size(), 2u);
    EXPECT_EQ(g_handled[0].type, QtInfoMsg);
    EXPECT_EQ(g_handled[0].category, QStringLiteral("MarblethorneTessivaneAppExec.Scan"));
    EXPECT_EQ(g_handled[0].text, QStringLiteral("merged 12 entries \u2014 core/Walker:42"));
    EXPECT_EQ(g_handled[1].text, QStringLiteral("from the macro \u2014 tests/diagnostics/scan_diagnostics_test.cpp:")
                                     + QString::number(macroLine));
}

TEST(ScanDiagnosticsPath, ProjectRelativePath)
{
    // Checked while compiling, so the function has to stay usable in constant expressions and a
    // wrong result breaks the build. The path is cut at a known project directory; "app" and "src"
    // in front of "core" do not count as one, and neither does "mycore", since the whole component
    // must match. With nothing to cut at, the path comes back unchanged.
    static_assert(std::string_view(D::projectRelativePath("/src/m/core/local/Walker.cpp")) == "core/local/Walker.cpp");
    static_assert(std::string_view(D::projectRelativePath("/home/app/src/core/a.cpp")) == "core/a.cpp");
    static_assert(std::string_view(D::projectRelativePath("core/a.cpp")) == "core/a.cpp");
    static_assert(std::string_view(D::projectRelativePath("/x/mycore/a.cpp")) == "/x/mycore/a.cpp");
    static_assert(std::string_view(D::projectRelativePath("/x/views/tree/V.cpp")) == "views/tree/V.cpp");
    static_assert(std::string_view(D::projectRelativePath("a.cpp")) == "a.cpp");
}

} // namespace
