// A stand-in for the desktop's xdg-open, first on PATH while it lives: it only
// writes its arguments to a log, so rclone (or anything else) asking the
// desktop to open a browser opens nothing, and the test can tell it was asked.
//
//   mt::test::Sandbox sandbox;
//   mt::test::ScopedEnv env;
//   mt::test::RecordingXdgOpen xdgOpen(sandbox, env);
//   ... start rclone, the window ...
//   EXPECT_FALSE(xdgOpen.wasCalled());
//
// PATH becomes the stand-in's folder, then /usr/bin and /bin.
#pragma once

#include <QString>

namespace mt::test {

class Sandbox;
class ScopedEnv;

class RecordingXdgOpen {
public:
    RecordingXdgOpen(const Sandbox &sandbox, ScopedEnv &env);

    QString logPath() const { return m_log; }
    bool wasCalled() const;

private:
    QString m_log;
};

} // namespace mt::test
