// A helper program of the window tests on a real X display:
//   mt_window_tool grab <window id> <file.png>   saves what the window shows
//   mt_window_tool hold <title>                  shows an empty window until killed
//                                               (something else to give the focus to)
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

#include <cstdlib>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() == 4 && args[1] == QLatin1String("grab")) {
        bool ok = false;
        const WId id = args[2].toULongLong(&ok, 0);
        if (!ok) {
            err << "not a window id: " << args[2] << "\n";
            return 2;
        }
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(id);
        if (shot.isNull() || !shot.save(args[3], "png")) {
            err << "cannot grab window " << args[2] << " into " << args[3] << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("hold")) {
        QWidget window;
        window.setWindowTitle(args[2]);
        window.resize(200, 100);
        window.show();
        return app.exec();
    }
    err << "usage: mt_window_tool grab <window id> <file.png> | hold <title>\n";
    return 2;
}
