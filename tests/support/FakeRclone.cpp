/*
 * Installs a Python script as the rclone executable and talks to it through two files in the
 * script's folder. Each change of the replies rewrites replies.json as a whole, and a started
 * script reads it once, so a change reaches later runs but not those already going. In the other
 * direction the script appends JSON lines to calls.log, which calls() and events() parse afresh on
 * each query. The override of the executable search is process-wide and lasts until the destructor
 * clears it.
 */
#include "FakeRclone.h"

#include "rclone/RcloneExecutable.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace mt::test {

namespace {

// The fake itself. It reads its replies and appends its log beside itself.
// Log records are single short writes to a file opened with O_APPEND, so
// concurrent calls never interleave within a record.
const char kScript[] = R"PY(#!/usr/bin/env python3
import base64, json, os, signal, stat, sys, time

here = os.path.dirname(os.path.abspath(__file__))
argv = sys.argv[1:]

def log(record):
    line = (json.dumps(record) + "\n").encode()
    fd = os.open(os.path.join(here, "calls.log"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, line)
    finally:
        os.close(fd)

def stdin_is_null():
    try:
        mine, null = os.fstat(0), os.stat("/dev/null")
        return stat.S_ISCHR(mine.st_mode) and mine.st_rdev == null.st_rdev
    except OSError:
        return False

def finish(code):
    log({"event": "end", "pid": os.getpid(), "exit": code})
    try:
        sys.stdout.flush()
        sys.stderr.flush()
    except Exception:
        pass
    os._exit(code)

with open(os.path.join(here, "replies.json")) as f:
    replies = json.load(f)
reply = replies["default"]
for rule in replies["rules"]:
    prefix = rule["prefix"]
    if argv[:len(prefix)] == prefix:
        reply = rule["reply"]
        break

# The handler is in place before the start is logged: a test that cancels as
# soon as it sees the start must meet it.
if reply.get("exitZeroOnTerm"):
    signal.signal(signal.SIGTERM, lambda *_: finish(0))
log({"event": "start", "pid": os.getpid(), "argv": argv, "stdinIsNull": stdin_is_null()})

out = base64.b64decode(reply.get("stdout", ""))
err = base64.b64decode(reply.get("stderr", ""))
for _ in range(reply.get("repeat", 1)):
    if out:
        sys.stdout.buffer.write(out)
        sys.stdout.buffer.flush()
    if err:
        sys.stderr.buffer.write(err)
        sys.stderr.buffer.flush()

wait = reply.get("waitForFile", "")
release_all = os.path.join(here, "release-all")
while wait and not os.path.exists(wait) and not os.path.exists(release_all):
    time.sleep(0.005)
if reply.get("sleepMs", 0):
    time.sleep(reply["sleepMs"] / 1000.0)
if reply.get("killSelf", 0):
    log({"event": "end", "pid": os.getpid(), "exit": -reply["killSelf"]})
    os.kill(os.getpid(), reply["killSelf"])
finish(reply.get("exitCode", 0))
)PY";

// The keys must match those the script looks up. Both outputs travel as Base64 because JSON
// strings hold text only, and bytes that are not UTF-8 would not survive.
QJsonObject replyJson(const FakeRclone::Reply &reply)
{
    QJsonObject o;
    o.insert(QStringLiteral("exitCode"), reply.exitCode);
    o.insert(QStringLiteral("stdout"), QString::fromLatin1(reply.standardOutput.toBase64()));
    o.insert(QStringLiteral("stderr"), QString::fromLatin1(reply.standardError.toBase64()));
    o.insert(QStringLiteral("repeat"), reply.repeat);
    // An empty path counts as false in the script, so the run does not wait.
    o.insert(QStringLiteral("waitForFile"), reply.waitForFile);
    o.insert(QStringLiteral("sleepMs"), reply.sleepMs);
    o.insert(QStringLiteral("exitZeroOnTerm"), reply.exitZeroOnTerm);
    // The signal comes after the wait and the sleep and replaces the exit code: with 9 the log
    // shows an end with exit -9, and exitCode goes unused.
    o.insert(QStringLiteral("killSelf"), reply.killSelfWithSignal);
    return o;
}

// Problems are reported as test failures, not thrown. If the temporary file cannot be written, the
// old file stays in force.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    // Replace in one step: a fake starting right now reads the old or the new file, never half of one.
    const QString temporary = path + QStringLiteral(".new");
    QFile f(temporary);
    // A short write counts as a failure too, so a truncated file is not moved into place.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "could not write " << temporary.toStdString();
        return;
    }
    // QFile buffers what it writes; closing first puts all the bytes in the file before it appears
    // under its real name.
    f.close();
    // The POSIX call replaces an existing target, which QFile::rename() refuses to do. Both names
    // are in one folder, so the move stays within a file system.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        ADD_FAILURE() << "could not rename " << temporary.toStdString();
}

} // namespace

// The file names are fixed on both sides, since the script looks for them beside itself. An
// existing calls.log is not cleared, so use a fresh folder for each fake.
FakeRclone::FakeRclone(const QString &folder)
    : m_folder(folder),
      m_script(folder + QStringLiteral("/rclone")),
      m_repliesFile(folder + QStringLiteral("/replies.json")),
      m_logFile(folder + QStringLiteral("/calls.log"))
{
    QDir().mkpath(folder);
    // The script opens replies.json without checking for it, so the file must exist before the
    // first run. At this point it holds the default reply, no output and exit 0, and no rules.
    writeReplies();
    QFile script(m_script);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(kScript) < 0)
        ADD_FAILURE() << "could not write the fake rclone";
    // Must come before any run: Linux refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    RcloneExecutable::setCandidatesForTesting(QStringList{m_script});
}

// Goes back to the normal search, not to candidates set earlier, so a fake and a
// ScopedRcloneCandidates should not overlap. Blocked runs are not ended here; call releaseAll()
// for that.
FakeRclone::~FakeRclone()
{
    RcloneExecutable::setCandidatesForTesting(std::nullopt);
}

void FakeRclone::setDefaultReply(const Reply &reply)
{
    m_default = reply;
    writeReplies();
}

// Order matters: after {"config"} a rule for {"config", "dump"} is never reached, so add the
// longer prefix first. An empty prefix matches every call.
void FakeRclone::addReply(const QStringList &argumentPrefix, const Reply &reply)
{
    QJsonObject rule;
    rule.insert(QStringLiteral("prefix"), QJsonArray::fromStringList(argumentPrefix));
    rule.insert(QStringLiteral("reply"), replyJson(reply));
    m_rules.append(rule);
    writeReplies();
}

// Resets the replies only; the log keeps the calls made so far.
void FakeRclone::clearReplies()
{
    m_rules = {};
    m_default = {};
    writeReplies();
}

void FakeRclone::writeReplies() const
{
    QJsonObject all;
    all.insert(QStringLiteral("default"), replyJson(m_default));
    all.insert(QStringLiteral("rules"), m_rules);
    writeWhole(m_repliesFile, QJsonDocument(all).toJson(QJsonDocument::Compact));
}

QList<FakeRclone::Event> FakeRclone::events() const
{
    QList<Event> result;
    QFile f(m_logFile);
    // The first run creates the log, so a missing file means no calls yet.
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Each record ends in a newline, so the split leaves an empty last piece.
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Event e;
        e.kind = o.value(QStringLiteral("event")).toString() == QLatin1String("end") ? Event::End : Event::Start;
        e.pid = o.value(QStringLiteral("pid")).toInteger();
        // A start record has no "exit" and an end record no "argv"; the lookups then give 0 and an
        // empty list. A run killed from outside, without exitZeroOnTerm, leaves a start with no
        // end.
        e.exitCode = o.value(QStringLiteral("exit")).toInt();
        for (const QJsonValue &a : o.value(QStringLiteral("argv")).toArray())
            e.arguments << a.toString();
        result << e;
    }
    return result;
}

QList<FakeRclone::Call> FakeRclone::calls() const
{
    QList<Call> result;
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // This also drops the empty last piece, which parses to an object without an "event".
        if (o.value(QStringLiteral("event")).toString() != QLatin1String("start"))
            continue;
        Call c;
        c.pid = o.value(QStringLiteral("pid")).toInteger();
        c.standardInputIsNull = o.value(QStringLiteral("stdinIsNull")).toBool();
        for (const QJsonValue &a : o.value(QStringLiteral("argv")).toArray())
            c.arguments << a.toString();
        result << c;
    }
    return result;
}

// Only the existence of the file counts. It stays afterwards, so later runs that wait for the same
// path do not block.
void FakeRclone::release(const QString &waitFile) const
{
    QFile f(waitFile);
    if (!f.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "could not create " << waitFile.toStdString();
}

ScopedRcloneCandidates::ScopedRcloneCandidates(const QStringList &candidates)
{
    RcloneExecutable::setCandidatesForTesting(candidates);
}

ScopedRcloneCandidates::~ScopedRcloneCandidates()
{
    RcloneExecutable::setCandidatesForTesting(std::nullopt);
}

bool processExists(qint64 pid)
{
    // Signal 0 only probes. EPERM means that the process exists but belongs to someone else. Zero
    // and negative ids would address process groups, hence the first check.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace mt::test
