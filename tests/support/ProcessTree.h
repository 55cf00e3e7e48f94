// The processes below this test process: children, their children and so on
// (zombies included), for tests that check that nothing was left running.
//
//   void TearDown() override { mt::test::expectNoDescendants(); }
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mt::test {

// The ids of this process's children that still exist (zombies included).
QList<qint64> childProcessIds();
QList<qint64> descendantProcessIds();
// "pid command line" per process, for failure messages.
QString describeProcesses(const QList<qint64> &pids);
// The "pid command line" of each process below this one whose command line
// mentions `program` ("rclone"), for tests that wait until those have ended.
QStringList descendantsRunning(const QString &program);

// Waits up to ten seconds until no process started by this test process is
// left (children are reaped a moment after they end), and fails the running
// test with the leftovers listed when some remain. Processes whose program
// (argv[0]) is one of `ignoredPrograms` do not count: helpers a library keeps
// for the life of the test process, such as the web engine's.
void expectNoDescendants(const QStringList &ignoredPrograms = {});

} // namespace mt::test
