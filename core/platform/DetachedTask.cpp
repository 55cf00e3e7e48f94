#include "platform/DetachedTask.h"

#include "platform/Logging.h"

#include <exception>

namespace mt {

namespace {

QCoro::Task<> holdUntilDone(QCoro::Task<> task, const char *what)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCWarning(lcApp) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcApp) << what << "failed with an unknown exception";
    }
}

} // namespace

void detach(QCoro::Task<> task, const char *what)
{
    // The holder itself is eager and never throws, so dropping it is safe.
    holdUntilDone(std::move(task), what);
}

} // namespace mt
