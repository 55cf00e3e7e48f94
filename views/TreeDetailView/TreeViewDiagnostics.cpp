#include "TreeDetailView/TreeViewDiagnostics.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QDateTime>
#include <QMessageLogger>

#include <cerrno>
#include <unistd.h>

namespace mt::TreeViewDiagnostics {

namespace {

QString withLocation(const QString &message, const char *file, unsigned line)
{
    return message + QStringLiteral(" \u2014 ") + QString::fromUtf8(file) + QLatin1Char(':')
        + QString::number(line);
}

// Straight to the installed message handler: the switches above decide, not
// the category's level filter (which QT_LOGGING_RULES could set either way).
void writeEntry(QtMsgType type, const QString &text, const char *file, unsigned line)
{
    QMessageLogger logger(file, int(line), nullptr, lcTreeView().categoryName());
    (type == QtDebugMsg ? logger.debug() : logger.info()).noquote() << text;
}

// One write(2) for the whole line, so lines from several threads never mix.
void copyToStandardError(const char *prefix, const QString &text)
{
    QByteArray bytes(prefix);
    bytes += QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    bytes += ' ';
    bytes += text.toUtf8();
    bytes += '\n';
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // standard error is gone; a diagnostic copy has nowhere else to go
        }
        data += written;
        left -= written;
    }
}

} // namespace

QString subsystem()
{
    return QString::fromLatin1(kBundleIdentifier);
}

const char *categoryName()
{
    return lcTreeView().categoryName();
}

bool traceEnabled()
{
    return environmentSwitchOn("MARBLETHORNE_TREE_TRACE");
}

bool stdoutEnabled()
{
    return environmentSwitchOn("MARBLETHORNE_TREE_DEBUG");
}

void trace(const QString &message, const char *file, unsigned line)
{
    if (!traceEnabled())
        return;
    const QString text = withLocation(message, file, line);
    writeEntry(QtDebugMsg, text, file, line);
    if (stdoutEnabled())
        copyToStandardError("[TreeView trace] ", text);
}

void log(const QString &message, const char *file, unsigned line)
{
    const QString text = withLocation(message, file, line);
    writeEntry(QtInfoMsg, text, file, line);
    if (stdoutEnabled())
        copyToStandardError("[TreeView] ", text);
}

QString idText(const FileNode *node)
{
    return node ? node->id().toString(QUuid::WithoutBraces) : QStringLiteral("nil");
}

} // namespace mt::TreeViewDiagnostics
