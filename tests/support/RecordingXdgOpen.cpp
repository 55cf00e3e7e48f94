/*
 * Shadows xdg-open with a shell script that appends its arguments to a log, whose existence shows
 * that it ran.
 */
#include "support/RecordingXdgOpen.h"

#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QFile>

namespace mt::test {

RecordingXdgOpen::RecordingXdgOpen(const Sandbox &sandbox, ScopedEnv &env)
    : m_log(sandbox.path(QStringLiteral("xdg-open.log")))
{
    const QString bin = sandbox.makeDir(QStringLiteral("bin"));
    sandbox.writeFile(QStringLiteral("bin/xdg-open"), "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(m_log) + "'\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // `bin` must come first to win over a real xdg-open; the system directories keep other tools
    // reachable.
    env.set("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
}

bool RecordingXdgOpen::wasCalled() const
{
    return QFile::exists(m_log);
}

} // namespace mt::test
