/*
 * Routes Qt log messages by category: the project's own go to syslog, others to the handler that
 * was in place before. installLogHandler() sets up the syslog connection first and swaps the
 * handler last, once per process. The remaining functions prepare text for log lines and read
 * environment switches.
 */
#include "platform/Logging.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <mutex>
#include <syslog.h>

namespace mt {

// Declared at info level: Qt would otherwise print debug output of a new
// category by default.
Q_LOGGING_CATEGORY(lcRclone, "Marblethorne.rclone", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScan, "MarblethorneTessivaneAppExec.Scan", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTreeView, "MarblethorneTessivaneAppExec.TreeView", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "MarblethorneTessivaneAppExec.App", QtInfoMsg)

namespace {

QtMessageHandler g_previousHandler = nullptr;

bool isProjectCategory(const char *category)
{
    // The lengths 13 and 29 include the closing dot, so a category such as "Marblethornes" does
    // not match. A null category counts as foreign.
    return category
        && (std::strncmp(category, "Marblethorne.", 13) == 0
            || std::strncmp(category, "MarblethorneTessivaneAppExec.", 29) == 0);
}

int syslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg: return LOG_ERR;
    case QtFatalMsg: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isProjectCategory(context.category)) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    const QByteArray text = message.toUtf8();
    // The message is an argument and not the format, so a percent sign in it is printed as it
    // stands.
    syslog(syslogPriority(type), "[%s] %s", context.category, text.constData());
}

} // namespace

bool environmentSwitchOn(const char *name)
{
    return qgetenv(name) == "1";
}

void installLogHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // syslog may keep the pointer to this name instead of a copy, so it has to outlive all
        // logging, as a literal does.
        openlog("marblethorne", LOG_PID, LOG_USER);
        if (environmentSwitchOn("MARBLETHORNE_SCAN_DEBUG"))
            const_cast<QLoggingCategory &>(lcScan()).setEnabled(QtDebugMsg, true);
        g_previousHandler = qInstallMessageHandler(handler);
    });
}

// The pointer must hold an exception, since rethrowing a null one is undefined.
QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown exception");
    }
}

QString loggableText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace mt
