/*
 * Moves the process into a mount namespace of its own during static initialisation and mounts
 * small tmpfs volumes there. The outcome is kept in one constant that both query functions read,
 * so a failed entry is reported as text and does not end the program. ScopedTmpfs mounts in its
 * constructor and detaches in its destructor, keeping the error text when the mount fails.
 */
#include "PrivateMounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>

namespace mt::test {

namespace {

struct MountsState {
    bool entered = false;
    std::string failure;
};

MountsState enter()
{
    MountsState state;
    if (::unshare(CLONE_NEWNS) != 0) {
        state.failure = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return state;
    }
    // Nothing mounted here may reach the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // The new namespace is already in force here, yet entered stays false, since mounts might
        // still propagate out of it.
        state.failure = std::string("making / private: ") + std::strerror(errno);
        return state;
    }
    state.entered = true;
    return state;
}

// Before main(): the process has one thread, so the whole process moves.
const MountsState g_state = enter();

} // namespace

bool inPrivateMounts()
{
    return g_state.entered;
}

QString privateMountsFailure()
{
    return QString::fromStdString(g_state.failure);
}

ScopedTmpfs::ScopedTmpfs(const QString &folder) : m_folder(folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mount("marblethorne-test", path.constData(), "tmpfs", 0, "size=64m") == 0)
        m_mounted = true;
    else
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

ScopedTmpfs::~ScopedTmpfs()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

} // namespace mt::test
