/*
 * Creates a temporary folder tree, points four environment variables into it and puts the old
 * values back on destruction. The constructor makes the folders, then sets each variable through
 * setEnv(), which notes the earlier state in m_saved for the destructor to replay. writeFile() and
 * makeDir() take paths relative to the root.
 */
#include "Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

namespace mt::test {

Sandbox::Sandbox() : m_dir(QDir::tempPath() + QStringLiteral("/mt-sandbox-XXXXXX"))
{
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "could not create a temporary folder";
        std::abort();
    }
    QDir().mkpath(home());
    QDir().mkpath(configHome() + QStringLiteral("/rclone"));
    QDir().mkpath(cacheHome());
    setEnv("HOME", home());
    setEnv("RCLONE_CONFIG", rcloneConfig());
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_CACHE_HOME", cacheHome());

    // A sandbox that does not take effect would let a test touch a real user
    // configuration: stop before anything runs.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // QStandardPaths reads the XDG variables when called, so this check has to follow the setEnv()
    // calls. ADD_FAILURE only records a failure and the test body would still run, hence the
    // abort.
    if (!cache.startsWith(m_dir.path()) || !config.startsWith(m_dir.path())) {
        ADD_FAILURE() << "sandbox not in effect: cache=" << cache.toStdString()
                      << " config=" << config.toStdString();
        std::abort();
    }
}

Sandbox::~Sandbox()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->constData(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void Sandbox::setEnv(const char *name, const QString &value)
{
    // Only the first call for a name saves, so setting it twice still restores the value from
    // before the sandbox. nullopt means the variable was unset, which differs from set but empty.
    if (!m_saved.count(name)) {
        const char *old = ::getenv(name);
        m_saved[name] = old ? std::optional<QByteArray>(QByteArray(old)) : std::nullopt;
    }
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

QString Sandbox::writeFile(const QString &relative, const QByteArray &contents) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        ADD_FAILURE() << "could not write " << full.toStdString();
    return full;
}

QString Sandbox::makeDir(const QString &relative) const
{
    const QString full = path(relative);
    QDir().mkpath(full);
    return full;
}

} // namespace mt::test
