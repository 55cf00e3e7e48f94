/*
 * Finds the processes below this one by reading /proc, with no record of what the tests started.
 * One pass over the stat files yields pid and parent pairs; the descendant search turns these into
 * a tree and walks it from this process down. The text and leftover checks build on that search
 * and read each command line separately. Every call takes a new snapshot, so two calls may differ.
 */
#include "ProcessTree.h"

#include "EventLoop.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

namespace mt::test {

namespace {

// Calls `visit(pid, parentPid)` for every process, in the order /proc lists
// them, reading each /proc/<pid>/stat.
template <typename Visit>
void forEachProcess(Visit visit)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // A process can end between the listing and this read; it is then skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so
        // read after the last ")".
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skips ") ", so "42 (a b) S 7 ..." leaves "S 7 ...", and field 1 is the parent, 7.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            visit(pid, fields[1].toLongLong());
    }
}

// Parent of every process.
QHash<qint64, qint64> parentTable()
{
    QHash<qint64, qint64> parents;
    forEachProcess([&](qint64 pid, qint64 parent) { parents.insert(pid, parent); });
    return parents;
}

} // namespace

QList<qint64> childProcessIds()
{
    QList<qint64> result;
    const qint64 self = ::getpid();
    forEachProcess([&](qint64 pid, qint64 parent) {
        if (parent == self)
            result << pid;
    });
    return result;
}

QList<qint64> descendantProcessIds()
{
    const QHash<qint64, qint64> parents = parentTable();
    QHash<qint64, QList<qint64>> children;
    for (auto it = parents.begin(); it != parents.end(); ++it)
        children[it.value()] << it.key();
    QList<qint64> result;
    // This process is only the starting point and is not in the result. Each process is added
    // before its own children.
    QList<qint64> pending = {qint64(::getpid())};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        for (qint64 child : children.value(pid)) {
            result << child;
            pending << child;
        }
    }
    return result;
}

QString describeProcesses(const QList<qint64> &pids)
{
    QString text;
    for (qint64 pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Arguments are separated by NUL bytes. A zombie's command line reads as empty, so only
        // its pid is shown and a search by program name does not find it.
        QByteArray line = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        line.replace('\0', ' ');
        text += QStringLiteral("%1 %2\n").arg(pid).arg(QString::fromUtf8(line.trimmed()));
    }
    return text;
}

QStringList descendantsRunning(const QString &program)
{
    QStringList found;
    for (const QString &line : describeProcesses(descendantProcessIds()).split('\n'))
        if (line.contains(program))
            found << line;
    return found;
}

void expectNoDescendants(const QStringList &ignoredPrograms)
{
    const auto leftovers = [&] {
        QList<qint64> pids = descendantProcessIds();
        if (!ignoredPrograms.isEmpty()) {
            pids.removeIf([&](qint64 pid) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                const QByteArray argv0 = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll().split('\0').value(0)
                                                                           : QByteArray();
                // The whole argv[0] must match: "rclone" does not cover "/usr/bin/rclone". A
                // zombie has no argv[0] left, so naming its program does not exclude it.
                return ignoredPrograms.contains(QString::fromLocal8Bit(argv0));
            });
        }
        return pids;
    };
    // The event loop keeps running during the wait, so Qt can reap children that have ended.
    const bool clean = spinUntil([&] { return leftovers().isEmpty(); }, std::chrono::seconds(10));
    // The leftovers are read again for the message, so one that ended just now may be missing.
    EXPECT_TRUE(clean) << "left running:\n" << describeProcesses(leftovers()).toStdString();
}

} // namespace mt::test
