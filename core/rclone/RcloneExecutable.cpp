/*
 * Walks an ordered list of candidate paths and returns the first one that exists. The only state
 * kept between calls is an optional replacement list, shared by the whole process and guarded by
 * one mutex.
 */
#include "rclone/RcloneExecutable.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

namespace mt::RcloneExecutable {

namespace {

std::mutex g_overrideMutex;
std::optional<QStringList> g_override;

} // namespace

QStringList defaultCandidates()
{
    QStringList candidates;
    // Beside the running executable: a bundled copy wins over any installed one.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/rclone");
    candidates << QStringLiteral("/opt/homebrew/bin/rclone") << QStringLiteral("/usr/local/bin/rclone")
               << QStringLiteral("/usr/bin/rclone");
    return candidates;
}

std::optional<QString> resolveRclonePath()
{
    QStringList candidates;
    {
        // The lock covers only the choice of the list. The file checks below work on a local copy,
        // so a slow disk does not hold up a thread that is replacing the list.
        std::lock_guard lock(g_overrideMutex);
        candidates = g_override ? *g_override : QStringList();
        if (!g_override)
            candidates = defaultCandidates();
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

void setCandidatesForTesting(std::optional<QStringList> candidates)
{
    std::lock_guard lock(g_overrideMutex);
    g_override = std::move(candidates);
}

} // namespace mt::RcloneExecutable
