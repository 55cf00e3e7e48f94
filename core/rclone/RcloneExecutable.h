// Finding the rclone program. Looked up afresh on every call (an install or
// removal while the application runs is noticed at the next run).
//
//   if (const auto path = mt::RcloneExecutable::resolveRclonePath())
//       process.setProgram(*path);
//   else
//       throw mt::MarblethorneError::rcloneNotInstalled();
//
// The candidates, first found wins: "rclone" in the folder of the running
// executable, then /opt/homebrew/bin/rclone, /usr/local/bin/rclone,
// /usr/bin/rclone. The search path of the environment is not consulted. The
// existence test is a plain one (whatever exists there counts; a file that is
// not executable fails later, at start).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mt::RcloneExecutable {

// The full path of the rclone executable, or nothing when none is found.
std::optional<QString> resolveRclonePath();

// The candidate paths in the order they are tried.
QStringList defaultCandidates();

// Test seam: replaces the candidate list for the whole process (an empty list
// means "rclone is not installed"); nullopt restores the default search.
// tests/support/FakeRclone.h wraps this in a scoped guard.
void setCandidatesForTesting(std::optional<QStringList> candidates);

} // namespace mt::RcloneExecutable
