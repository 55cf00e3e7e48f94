/*
 * Hands addresses, reveal requests, copied text and file choices to the desktop. Revealing prefers
 * a D-Bus call and ends in openUrl on the item's parent folder when the bus is not connected or
 * the call returns an error. The reveal reply and the file choice both arrive later through the
 * event loop, so neither method waits for its answer.
 */
#include "kit/SystemPlatformServices.h"

#include "platform/Logging.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace mt {

SystemPlatformServices::SystemPlatformServices(QObject *parent) : QObject(parent) {}

SystemPlatformServices::SystemPlatformServices(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus))
{
}

void SystemPlatformServices::openUrl(const QUrl &url)
{
    // An empty or invalid address is dropped silently; for one that fails to open only the scheme
    // is logged, which keeps its path and query out of the log.
    if (!url.isValid() || url.isEmpty())
        return;
    if (!QDesktopServices::openUrl(url))
        qCInfo(lcApp) << "the desktop did not open an address of scheme" << url.scheme();
}

QUrl SystemPlatformServices::revealFallbackUrl(const QUrl &fileUrl)
{
    // Cleaning drops a trailing slash, which would otherwise make a folder its own parent: /a/b/
    // becomes /a/b and yields /a.
    const QString path = QDir::cleanPath(fileUrl.toLocalFile());
    const QString parent = QFileInfo(path).absolutePath();
    return QUrl::fromLocalFile(parent.isEmpty() ? QStringLiteral("/") : parent);
}

void SystemPlatformServices::revealInFileManager(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile()) {
        qCInfo(lcApp) << "reveal asked for an address that is not a local file";
        return;
    }
    const QUrl fallback = revealFallbackUrl(fileUrl);
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected()) {
        openUrl(fallback);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: activating a file manager can take a while, and the window
    // must not freeze meanwhile.
    auto *watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, 5000), this);
    // With no answer within 5000 ms the call finishes as an error, which leads to the fallback as
    // well.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, fallback](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            qCInfo(lcApp) << "the file manager could not show the item:" << reply.error().name()
                          << "- opening its folder instead";
            openUrl(fallback);
        }
        w->deleteLater();
    });
}

void SystemPlatformServices::copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void SystemPlatformServices::chooseFile(QWidget *parent, const FileChooserRequest &request, QObject *context,
                                        std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    dialog->setWindowModality(Qt::WindowModal);
    // Both handlers hold this flag through their copies of the pointer, so a rejection after a
    // selection does not call done a second time.
    auto answered = std::make_shared<bool>(false);
    // With context as the receiver, both connections end when it is destroyed, and done is then
    // not called.
    connect(dialog, &QFileDialog::fileSelected, context, [done, answered](const QString &path) {
        *answered = true;
        done(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    connect(dialog, &QDialog::rejected, context, [done, answered] {
        if (!*answered) {
            *answered = true;
            done(std::nullopt);
        }
    });
    dialog->open();
}

} // namespace mt
