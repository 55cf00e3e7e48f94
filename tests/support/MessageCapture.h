// Collects Qt log messages while it lives: those of one category, or every
// message. Messages may come from any thread, hence the lock. One capture at a
// time: the messages go to a single process-wide list.
//
//   mt::test::MessageCapture log("Marblethorne.rclone", "Marblethorne.rclone.debug=true");
//   runSomething();
//   EXPECT_FALSE(log.captured().isEmpty());
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

namespace mt::test {

class MessageCapture {
public:
    // `category`: keep only its messages (null: keep all). `filterRules`: the
    // logging rules in force while capturing, e.g. to turn debug messages on.
    MessageCapture(const char *category, const QString &filterRules)
    {
        {
            std::lock_guard lock(mutex());
            lines() = {};
            kept() = category;
        }
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
        QLoggingCategory::setFilterRules(filterRules);
    }
    ~MessageCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList captured() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        std::lock_guard lock(mutex());
        const char *category = kept();
        if (!category || (context.category && qstrcmp(context.category, category) == 0))
            lines() << message;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static const char *&kept()
    {
        static const char *c = nullptr;
        return c;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace mt::test
