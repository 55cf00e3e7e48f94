// What the views ask of the desktop: open an address in the default browser,
// show a local file in the file manager, put text on the clipboard, and let the
// user pick a file. Views get one PlatformServices through their constructor;
// the application passes SystemPlatformServices, tests a recording fake, so no
// test starts a browser or a file manager.
//
//   services->openUrl(QUrl("https://accounts.example/signin"));
//   services->revealInFileManager(QUrl::fromLocalFile("/home/me/big.iso"));
//   services->copyToClipboard(node->path());
//   mt::FileChooserRequest request;
//   request.nameFilters = {tr("JSON files (*.json)")};
//   services->chooseFile(this, request, this, [this](std::optional<QString> path) { ... });
//   EmbeddedWebView *page = services->createEmbeddedWebView(configPageUrl, this);
//
// None of them reports success: whatever the desktop does with a request,
// the caller goes on. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace mt {

class EmbeddedWebView;

struct FileChooserRequest {
    QString title;
    // The confirm button's text.
    QString acceptLabel = QStringLiteral("Choose");
    // QFileDialog name filters ("JSON files (*.json)"); empty: any file.
    QStringList nameFilters;
};

class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // Opens the address with the user's default handler (the browser for web
    // addresses).
    virtual void openUrl(const QUrl &url) = 0;

    // Shows a local file or folder selected in the file manager; where the
    // file manager cannot be asked, opens the folder that holds it. Never opens
    // the item itself (that would run a program or a document).
    virtual void revealInFileManager(const QUrl &fileUrl) = 0;

    // Replaces the clipboard's content with plain text.
    virtual void copyToClipboard(const QString &text) = 0;

    // Shows a window-modal file chooser over `parent` and returns at once.
    // `done` runs later with the chosen file's path, or nothing on cancel; it
    // never runs once `context` is gone.
    virtual void chooseFile(QWidget *parent, const FileChooserRequest &request, QObject *context,
                            std::function<void(std::optional<QString>)> done) = 0;

    // A view of the web page at `url` inside the window (rclone's configuration
    // page), parented to `parent`, loading at once. Null where the program has
    // no web engine: this base class has none; the application's services
    // (views/web) make one on Qt WebEngine.
    virtual EmbeddedWebView *createEmbeddedWebView(const QUrl &url, QWidget *parent)
    {
        (void)url;
        (void)parent;
        return nullptr;
    }
};

} // namespace mt
