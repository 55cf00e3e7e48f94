// Helpers of the native credential tests: run an operation to its end, get its
// error, read the written configuration, capture the run log.
#pragma once

#include "errors/MarblethorneError.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneCredentialConfiguration.h"

#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/MessageCapture.h"
#include "support/ProcessTree.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace mt::test {

// Runs the operation; its MarblethorneError, or nothing when it succeeded.
// Any other exception fails the test.
inline std::optional<MarblethorneError> errorOf(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const MarblethorneError &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
    }
    return std::nullopt;
}

inline QJsonObject remoteBlock(const QString &name)
{
    return awaitTask(RcloneConfig::configDumpDictionaryChecked({})).value(name);
}

inline QString valueOf(const QJsonObject &block, const char *key)
{
    return block.value(QLatin1String(key)).toString();
}

// The "Marblethorne.rclone" messages logged while it lives, debug included.
class RcloneLog : public MessageCapture {
public:
    RcloneLog() : MessageCapture("Marblethorne.rclone", QStringLiteral("Marblethorne.rclone.debug=true")) {}
};

} // namespace mt::test
