/*
 * Records a file request and answers it later from the event loop.
 */
#include "support/RecordingPlatformServices.h"

#include <QPointer>
#include <QTimer>

namespace mt::test {

void RecordingPlatformServices::chooseFile(QWidget *, const FileChooserRequest &request, QObject *context,
                                           std::function<void(std::optional<QString>)> done)
{
    fileRequests << request;
    const std::optional<QString> answer = chosenFile;
    // The answer was copied beforehand, so later changes to `chosenFile` don't affect it. Deleting
    // `context` first drops the callback.
    QTimer::singleShot(0, context, [done = std::move(done), answer] { done(answer); });
}

} // namespace mt::test
