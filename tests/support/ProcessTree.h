// The processes below this test process: children, their children and so on
// (zombies included), for tests that check that nothing was left running.
//
//   EXPECT_TRUE(mt::test::spinUntil([] { return mt::test::descendantProcessIds().isEmpty(); }))
//       << mt::test::describeProcesses(mt::test::descendantProcessIds());
#pragma once

#include <QList>
#include <QString>

namespace mt::test {

// The ids of this process's children that still exist (zombies included).
QList<qint64> childProcessIds();
QList<qint64> descendantProcessIds();
// "pid command line" per process, for failure messages.
QString describeProcesses(const QList<qint64> &pids);

} // namespace mt::test
