// The project's logging categories and the message handler that routes them.
//
// Messages of these categories go to the system log (syslog, which the journal
// collects), never to standard error. The developer switches that copy the
// "Scan" and "TreeView" messages to standard error (MARBLETHORNE_SCAN_DEBUG=1,
// MARBLETHORNE_TREE_DEBUG=1) and turn the tree browser's trace on
// (MARBLETHORNE_TREE_TRACE=1) are read at every message by ScanDiagnostics and
// TreeViewDiagnostics, which write those copies with their own time stamps.
// Messages of Qt's own categories keep Qt's default handling.
//
//   qCDebug(mt::lcRclone) << "spawn" << ...;   // debug: off unless QT_LOGGING_RULES
#pragma once

#include <QString>

#include <exception>

#include <QLoggingCategory>
#include <QString>

namespace mt {

// The bundle identifier used as the subsystem of the scan and tree-view logs.
inline constexpr const char *kBundleIdentifier = "MarblethorneTessivaneAppExec";

Q_DECLARE_LOGGING_CATEGORY(lcRclone)    // "Marblethorne.rclone"
Q_DECLARE_LOGGING_CATEGORY(lcScan)      // "MarblethorneTessivaneAppExec.Scan"
Q_DECLARE_LOGGING_CATEGORY(lcTreeView)  // "MarblethorneTessivaneAppExec.TreeView"
// Failures of the view model's and the window's own tasks that reach no screen.
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // "MarblethorneTessivaneAppExec.App"

// Installs the handler described above and applies the environment switches.
// Call once at start, on the main thread, before any message is logged.
void installLogHandler();

// A caught failure as text for a log line: what() of a standard exception,
// else a fixed phrase. Only for failures whose text holds no secret.
QString exceptionText(const std::exception_ptr &error);

// Outside text (a remote or file name) as it goes into a log line: control
// characters written as \uXXXX, so a name holding a line break can neither
// split a line nor forge one.
QString loggableText(const QString &text);

// True when the environment variable `name` is set to exactly "1".
bool environmentSwitchOn(const char *name);

} // namespace mt
