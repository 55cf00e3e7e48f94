#include "web/WebEnginePlatformServices.h"

#include "platform/Logging.h"
#include "web/RcloneWebView.h"

#include <unistd.h>

namespace mt {

EmbeddedWebView *WebEnginePlatformServices::createEmbeddedWebView(const QUrl &url, QWidget *parent)
{
    // Chromium ends the whole program when it starts as root with its
    // sandbox on, and the sandbox stays on outside tests: as root there is no
    // embedded page (the browser button still works).
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qCInfo(lcApp) << "no embedded web page: the web engine does not run as root";
        return nullptr;
    }
    return new RcloneWebView(url, parent);
}

} // namespace mt
