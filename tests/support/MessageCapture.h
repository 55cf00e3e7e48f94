// Collects Qt log messages while it lives: those of one category, or every
// message. Messages may come from any thread, hence the lock. One capture at a
// time: the messages go to a single process-wide list.
//
//   mt::test::MessageCapture log("Marblethorne.rclone", "Marblethorne.rclone.debug=true");
//   runSomething();
//   EXPECT_FALSE(log.captured().isEmpty());
//   EXPECT_EQ(log.entries().front().type, QtDebugMsg);
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace mt::test {

class MessageCapture {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString message;
    };

    // `category`: keep only its messages (null: keep all). `filterRules`: the
    // logging rules in force while capturing, e.g. to turn debug messages on.
    MessageCapture(const char *category, const QString &filterRules)
    {
        {
            std::lock_guard lock(mutex());
            entryList() = {};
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
        QStringList messages;
        for (const Entry &entry : entryList())
            messages << entry.message;
        return messages;
    }
    // The same messages with their level and category.
    std::vector<Entry> entries() const
    {
        std::lock_guard lock(mutex());
        return entryList();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        std::lock_guard lock(mutex());
        const char *category = kept();
        if (!category || (context.category && qstrcmp(context.category, category) == 0))
            entryList().push_back({type, QString::fromUtf8(context.category), message});
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Entry> &entryList()
    {
        static std::vector<Entry> l;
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
