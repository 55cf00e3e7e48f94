// The desktop services of the application with a web engine: those of
// SystemPlatformServices, and embedded web pages shown by RcloneWebView (none
// for a program running as root: the web engine would end it).
//
//   mt::WebEnginePlatformServices services;
//   mt::MainWindow window(&viewModel, &services);
//
// The web engine must be set up before the QApplication exists
// (Qt::AA_ShareOpenGLContexts). Main thread only.
#pragma once

#include "kit/SystemPlatformServices.h"

namespace mt {

class WebEnginePlatformServices : public SystemPlatformServices {
    Q_OBJECT

public:
    using SystemPlatformServices::SystemPlatformServices;

    EmbeddedWebView *createEmbeddedWebView(const QUrl &url, QWidget *parent) override;
};

} // namespace mt
