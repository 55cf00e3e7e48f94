// PlatformServices for widget tests: records every request and performs none,
// so no test opens a browser, a file manager or the real clipboard. The file
// chooser answers with `chosenFile` (nothing: as if cancelled), from the event
// loop like a real dialog. An embedded web page is a RecordingEmbeddedWebView
// that only keeps the addresses it was given.
//
//   mt::test::RecordingPlatformServices services;
//   mt::MainWindow window(&vm, &services);
//   vm.setOauthBrowserURL(QUrl("https://example.com/auth"));
//   EXPECT_EQ(services.openedUrls, QList<QUrl>{QUrl("https://example.com/auth")});
#pragma once

#include "kit/EmbeddedWebView.h"
#include "kit/PlatformServices.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace mt::test {

// The embedded web page of widget tests: no web engine, only the addresses
// it was given, in order (the first is the one it was made with).
class RecordingEmbeddedWebView : public EmbeddedWebView {
public:
    RecordingEmbeddedWebView(const QUrl &url, QWidget *parent) : EmbeddedWebView(parent), urls{url} {}
    QUrl url() const override { return urls.last(); }
    void setUrl(const QUrl &url) override { urls << url; }
    QList<QUrl> urls;
};

class RecordingPlatformServices : public PlatformServices {
public:
    void openUrl(const QUrl &url) override { openedUrls << url; }
    void revealInFileManager(const QUrl &fileUrl) override { revealedUrls << fileUrl; }
    void copyToClipboard(const QString &text) override { copiedTexts << text; }
    void chooseFile(QWidget *parent, const FileChooserRequest &request, QObject *context,
                    std::function<void(std::optional<QString>)> done) override;
    EmbeddedWebView *createEmbeddedWebView(const QUrl &url, QWidget *parent) override
    {
        auto *view = new RecordingEmbeddedWebView(url, parent);
        webViews << view;
        return view;
    }

    QList<QUrl> openedUrls;
    QList<QUrl> revealedUrls;
    QStringList copiedTexts;
    QList<FileChooserRequest> fileRequests;
    std::optional<QString> chosenFile;
    // Every embedded page made, in order (null once deleted).
    QList<QPointer<RecordingEmbeddedWebView>> webViews;
};

} // namespace mt::test
