// Puts one of the fixture configurations of tests/fixtures/rclone into a
// sandbox as its rclone configuration file.
#pragma once

#include "support/Sandbox.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace mt::test {

inline QByteArray fixtureBytes(const QString &name)
{
    QFile f(QStringLiteral(MT_TEST_FIXTURES_DIR "/rclone/") + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return f.readAll();
}

// Writes the fixture as the sandbox's rclone.conf with mode 0600, as rclone does.
inline void useFixtureConfig(const Sandbox &sandbox, const QString &name)
{
    const QString path = sandbox.rcloneConfig();
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(fixtureBytes(name)) < 0)
        ADD_FAILURE() << "could not write " << path.toStdString();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

inline QByteArray configBytes(const Sandbox &sandbox)
{
    QFile f(sandbox.rcloneConfig());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace mt::test
