// The local disk scanner's diagnostic log. Every message goes to the system log
// (category "MarblethorneTessivaneAppExec.Scan", info level) with the caller's
// file and line; when MARBLETHORNE_SCAN_DEBUG is exactly "1" (read on every
// call) a time-stamped copy goes to standard error as well:
//
//   [Scan] 2026-01-31T14:05:09Z skipped /proc — core/local/LocalScanWalker.cpp:42
//
//   MT_SCAN_LOG(QStringLiteral("skipped %1").arg(path));   // any thread, returns at once
//
// The standard-error copies are written by one background thread in the order
// the calls were made. Its queue is unbounded so that a caller never waits for
// the terminal; the copies exist only while a developer has the switch on. The
// thread drains its queue and is joined when the program exits.
#pragma once

#include <QString>

namespace mt::ScanDiagnostics {

// Logs `message` with the suffix " — <file>:<line>".
void log(const QString &message, const char *file, unsigned line);

// Blocks until every standard-error copy queued so far has been written.
void flushForTesting();

// The part of a source path from the project's top folder on
// ("/src/m/core/local/Walker.cpp" gives "core/local/Walker.cpp").
constexpr const char *projectRelativePath(const char *path)
{
    constexpr const char *kTopFolders[] = {"core/", "views/", "app/", "tests/", "bench/"};
    const char *result = path;
    for (const char *p = path; *p; ++p) {
        if (p != path && p[-1] != '/')
            continue;
        for (const char *top : kTopFolders) {
            const char *a = p;
            const char *b = top;
            while (*b && *a == *b) {
                ++a;
                ++b;
            }
            if (!*b)
                result = p;  // the last top folder in the path wins
        }
    }
    return result;
}

} // namespace mt::ScanDiagnostics

#define MT_SCAN_LOG(message) \
    ::mt::ScanDiagnostics::log((message), ::mt::ScanDiagnostics::projectRelativePath(__FILE__), __LINE__)
