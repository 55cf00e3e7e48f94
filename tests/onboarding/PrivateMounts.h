// The window tests run in a mount namespace of their own (entered before
// main(), so every thread and child shares it), in which they mount small
// file systems that the volume picker then offers, without touching the
// machine's mounts. Entering one needs root; without it those tests skip.
//
//   if (!mt::test::inPrivateMounts()) GTEST_SKIP() << mt::test::privateMountsFailure().toStdString();
//   mt::test::ScopedTmpfs volume(sandbox.makeDir("Backup"));   // a new volume at that folder
#pragma once

#include <QString>

namespace mt::test {

bool inPrivateMounts();
QString privateMountsFailure();

// A tmpfs mounted at `folder` for its lifetime (unmounted lazily afterwards).
class ScopedTmpfs {
public:
    explicit ScopedTmpfs(const QString &folder);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs &) = delete;
    ScopedTmpfs &operator=(const ScopedTmpfs &) = delete;
    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace mt::test
