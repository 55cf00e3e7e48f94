#include "web/WebEnginePlatformServices.h"

#include "web/RcloneWebView.h"

namespace mt {

EmbeddedWebView *WebEnginePlatformServices::createEmbeddedWebView(const QUrl &url, QWidget *parent)
{
    return new RcloneWebView(url, parent);
}

} // namespace mt
