// PlatformServices for widget tests: records every request and performs none,
// so no test opens a browser, a file manager or the real clipboard. The file
// chooser answers with `chosenFile` (nothing: as if cancelled), from the event
// loop like a real dialog.
//
//   mt::test::RecordingPlatformServices services;
//   mt::MainWindow window(&vm, &services);
//   vm.setOauthBrowserURL(QUrl("https://example.com/auth"));
//   EXPECT_EQ(services.openedUrls, QList<QUrl>{QUrl("https://example.com/auth")});
#pragma once

#include "kit/PlatformServices.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace mt::test {

class RecordingPlatformServices : public PlatformServices {
public:
    void openUrl(const QUrl &url) override { openedUrls << url; }
    void revealInFileManager(const QUrl &fileUrl) override { revealedUrls << fileUrl; }
    void copyToClipboard(const QString &text) override { copiedTexts << text; }
    void chooseFile(QWidget *parent, const FileChooserRequest &request, QObject *context,
                    std::function<void(std::optional<QString>)> done) override;

    QList<QUrl> openedUrls;
    QList<QUrl> revealedUrls;
    QStringList copiedTexts;
    QList<FileChooserRequest> fileRequests;
    std::optional<QString> chosenFile;
};

} // namespace mt::test
