// A throw-away home for one test: temporary HOME, RCLONE_CONFIG,
// XDG_CONFIG_HOME and XDG_CACHE_HOME, restored when the sandbox goes away.
//
//   TEST(Thing, Works) {
//       mt::test::Sandbox sandbox;          // environment now points into a temp dir
//       sandbox.writeFile("tree/a.txt", QByteArray(10, 'x'));
//       ... run rclone or the code under test ...
//   }
//
// Every child process inherits the environment, so rclone started by the code
// under test sees only the sandbox configuration. The sandbox refuses to start
// (the test fails) when the temporary folder would lie inside the real HOME's
// configuration, which would mean the environment is not what it seems.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace mt::test {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString rcloneConfig() const { return m_dir.path() + QStringLiteral("/home/.config/rclone/rclone.conf"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/home/.config"); }
    QString cacheHome() const { return m_dir.path() + QStringLiteral("/home/.cache"); }

    // Path of `relative` inside the sandbox root.
    QString path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    // Creates parent folders as needed; returns the absolute path.
    QString writeFile(const QString &relative, const QByteArray &contents) const;
    QString makeDir(const QString &relative) const;

private:
    void setEnv(const char *name, const QString &value);
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

} // namespace mt::test
