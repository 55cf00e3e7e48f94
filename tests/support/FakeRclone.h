// A scripted stand-in for the rclone executable, for the faults real rclone
// cannot be made to show on demand: chosen exit codes and standard error texts,
// runs that block until released, huge or non-UTF-8 output, a child that exits 0
// when terminated. Every call is recorded (arguments, pid, whether standard
// input was the null device, start and end).
//
//   mt::test::Sandbox sandbox;
//   mt::test::FakeRclone fake(sandbox.path("fake"));   // now the rclone every run finds
//   fake.setDefaultReply({.exitCode = 2, .standardError = "boom\n"});
//   fake.addReply({"config", "dump"}, {.standardOutput = "{}"});
//   ... run the code under test ...
//   EXPECT_EQ(fake.calls().size(), 2);
//
// The fake is a small python3 script; each call reads the replies that are set
// at that moment, so replies may change between runs. A reply is chosen by the
// longest-registered... no: by the first added argument prefix that matches,
// else the default reply. Destroying the fake restores the normal executable
// search.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mt::test {

class FakeRclone {
public:
    struct Reply {
        int exitCode = 0;
        QByteArray standardOutput;
        QByteArray standardError;
        // The two outputs are written this many times, interleaved chunk by
        // chunk, so a reader that drains only one pipe at a time stalls.
        int repeat = 1;
        // After writing: wait until this file exists (a run that blocks until
        // the test releases it).
        QString waitForFile;
        int sleepMs = 0;
        // On SIGTERM, record the end and exit with status 0.
        bool exitZeroOnTerm = false;
        // After writing, kill itself with this signal (0: no).
        int killSelfWithSignal = 0;

        // A run that prints `output` and exits 0.
        static Reply printing(const QByteArray &output)
        {
            Reply reply;
            reply.standardOutput = output;
            return reply;
        }
        // A run that prints `error` on standard error and exits with `exitCode`.
        static Reply failing(int exitCode, const QByteArray &error)
        {
            Reply reply;
            reply.exitCode = exitCode;
            reply.standardError = error;
            return reply;
        }
    };

    struct Call {
        QStringList arguments;
        qint64 pid = 0;
        bool standardInputIsNull = false;
    };

    struct Event {
        enum Kind { Start, End } kind = Start;
        qint64 pid = 0;
        QStringList arguments;   // Start only
        int exitCode = 0;        // End only
    };

    // Writes the script into `folder` (created if missing) and makes it the
    // executable of every rclone run of this process.
    explicit FakeRclone(const QString &folder);
    ~FakeRclone();
    FakeRclone(const FakeRclone &) = delete;
    FakeRclone &operator=(const FakeRclone &) = delete;

    QString executablePath() const { return m_script; }
    QString folder() const { return m_folder; }

    void setDefaultReply(const Reply &reply);
    void addReply(const QStringList &argumentPrefix, const Reply &reply);
    void clearReplies();

    // Calls in the order they started, and every start and end in log order.
    QList<Call> calls() const;
    QList<Event> events() const;
    // Creates the file a reply waits for.
    void release(const QString &waitFile) const;
    // Ends the wait of every blocked call, present and future (for clean-up).
    void releaseAll() const { release(m_folder + QStringLiteral("/release-all")); }

private:
    void writeReplies() const;

    QString m_folder;
    QString m_script;
    QString m_repliesFile;
    QString m_logFile;
    QJsonArray m_rules;
    Reply m_default;
};

// Makes the executable search see only `candidates` while it lives (an empty
// list: rclone is not installed).
class ScopedRcloneCandidates {
public:
    explicit ScopedRcloneCandidates(const QStringList &candidates);
    ~ScopedRcloneCandidates();
    ScopedRcloneCandidates(const ScopedRcloneCandidates &) = delete;
    ScopedRcloneCandidates &operator=(const ScopedRcloneCandidates &) = delete;
};

// Whether a process with this id exists (zombies included).
bool processExists(qint64 pid);

} // namespace mt::test
