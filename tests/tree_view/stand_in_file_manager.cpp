// A stand-in for the desktop's file manager on the session bus: it owns
// org.freedesktop.FileManager1 and prints "ShowItems <uri>" for every item it
// is asked to show, then answers. With --fail it answers every call with an
// error instead. Prints "ready" once the name is owned; ends on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(bool fail) : m_fail(fail) {}

public slots:
    void ShowItems(const QStringList &uris, const QString &)
    {
        for (const QString &uri : uris)
            std::printf("ShowItems %s\n", uri.toUtf8().constData());
        std::fflush(stdout);
        if (m_fail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
    }

private:
    bool m_fail;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FileManager manager(app.arguments().contains(QStringLiteral("--fail")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "could not take org.freedesktop.FileManager1: %s\n",
                     bus.lastError().message().toUtf8().constData());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "stand_in_file_manager.moc"
