// The desktop's own implementation of PlatformServices: QDesktopServices for
// addresses, the freedesktop file manager interface over D-Bus for "show in
// file manager", the system clipboard and QFileDialog.
//
//   mt::SystemPlatformServices services;
//   mt::MainWindow window(&viewModel, &services);
//
// Reveal calls org.freedesktop.FileManager1.ShowItems on the session bus;
// when there is no bus, no such service or the call fails, it opens the
// item's parent folder instead. Main thread only.
#pragma once

#include "kit/PlatformServices.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace mt {

class SystemPlatformServices : public QObject, public PlatformServices {
    Q_OBJECT

public:
    // Asks the desktop's session bus, connected on the first reveal (a program
    // that never reveals never starts a bus).
    explicit SystemPlatformServices(QObject *parent = nullptr);
    // Asks on `bus` (tests pass a private one).
    SystemPlatformServices(QDBusConnection bus, QObject *parent);

    void openUrl(const QUrl &url) override;
    void revealInFileManager(const QUrl &fileUrl) override;
    void copyToClipboard(const QString &text) override;
    void chooseFile(QWidget *parent, const FileChooserRequest &request, QObject *context,
                    std::function<void(std::optional<QString>)> done) override;

    // The folder opened when the file manager cannot show the item itself:
    // the parent folder of the item's path.
    static QUrl revealFallbackUrl(const QUrl &fileUrl);

private:
    std::optional<QDBusConnection> bus_;
};

} // namespace mt
