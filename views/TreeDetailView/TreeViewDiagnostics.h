// The tree browser's diagnostic log. Log lines always go to the system log
// (category "MarblethorneTessivaneAppExec.TreeView"); trace lines only while
// the environment holds MARBLETHORNE_TREE_TRACE=1. With MARBLETHORNE_TREE_DEBUG=1
// both are copied to standard error with a UTC time stamp:
//
//   [TreeView] 2026-12-17T09:21:33Z TreeDetail root onAppear children=3 — views/TreeDetailView/X.cpp:12
//   [TreeView trace] 2026-12-17T09:21:34Z ColumnList depth=0 keyPress Down — views/...:88
//
//   MT_TREE_TRACE(QStringLiteral("ColumnList depth=%1 singleTap node=%2").arg(depth).arg(name));
//   MT_TREE_LOG(QStringLiteral("TreeDetail root onAppear children=%1").arg(count));
//
// Both switches are read afresh at every message, so a developer can turn
// them on and off in a running process (and a test can). Any value other than
// exactly "1" is off. Callers build their message whether tracing is on or
// not; a trace call then costs one environment read.
//
// Any thread. A standard-error copy is one write by the calling thread.
#pragma once

#include "diagnostics/ScanDiagnostics.h" // projectRelativePath
#include "tree/FileNode.h"

#include <QString>

namespace mt::TreeViewDiagnostics {

// The subsystem of the log entries. Linux programs have no bundle identifier,
// so it is always the fallback name.
QString subsystem();
// The full category name the entries are written under: subsystem + ".TreeView".
const char *categoryName();

// MARBLETHORNE_TREE_TRACE is exactly "1" (read now).
bool traceEnabled();
// MARBLETHORNE_TREE_DEBUG is exactly "1" (read now). The copies go to standard
// error, never to standard output, whatever the historical name says.
bool stdoutEnabled();

// Writes a debug-level entry "<message> — <file>:<line>" while tracing is on;
// nothing at all otherwise.
void trace(const QString &message, const char *file, unsigned line);
// Writes an entry "<message> — <file>:<line>" at the normal level, always.
void log(const QString &message, const char *file, unsigned line);

// How trace texts show a node's identity: its 36-character text, or "nil"
// for no node.
QString idText(const FileNode *node);

} // namespace mt::TreeViewDiagnostics

#define MT_TREE_TRACE(message) \
    ::mt::TreeViewDiagnostics::trace((message), ::mt::ScanDiagnostics::projectRelativePath(__FILE__), __LINE__)
#define MT_TREE_LOG(message) \
    ::mt::TreeViewDiagnostics::log((message), ::mt::ScanDiagnostics::projectRelativePath(__FILE__), __LINE__)
