// Runs before main(), before the QApplication exists: the web engine wants
// shared GL contexts set up front, and as root (CI) Chromium refuses to start
// with its sandbox on. The sandbox is turned off for this test binary only.
#include <QCoreApplication>

#include <unistd.h>

namespace {

const bool g_webEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

} // namespace
