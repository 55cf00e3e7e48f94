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

// Under AddressSanitizer: Chromium inside the web engine deletes some of its
// own objects through a base of another size, which ASan reports although
// the allocator handles it, and it leaves objects of its own (and of the font
// and device libraries it loads) to the end of the process. That one check is
// off and those libraries' leaks are not reported for this binary; leaks of
// the project's code still are, and the environment's ASAN_OPTIONS still
// applies on top.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif
