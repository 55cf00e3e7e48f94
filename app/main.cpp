// The program: one window over one view model, for the user's rclone accounts
// and local disks. A second start brings the running window to the front.
#include "QuitOnSignal.h"
#include "SingleInstance.h"

#include "ContentView/MainWindow.h"
#include "diagnostics/ScanUISettings.h"
#include "platform/Logging.h"
#include "viewmodel/ScannerViewModel.h"
#include "web/WebEnginePlatformServices.h"

#include <QApplication>
#include <QIcon>
#include <QTextStream>

#include <memory>
#include <utility>

int main(int argc, char **argv)
{
    QApplication::setApplicationName(QStringLiteral("marblethorne"));
    QApplication::setDesktopFileName(QStringLiteral("marblethorne"));
    // The embedded configuration viewer's web engine needs this before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/marblethorne.svg")));
    mt::installLogHandler();

    // Before any view or scan exists.
    mt::ScanUISettings::appShortName = QStringLiteral("Marblethorne");
    mt::ScanUISettings::liveTreeDuringScan = true;

    mt::SingleInstance instance;
    switch (instance.claim()) {
    case mt::SingleInstance::Role::Secondary:
        return 0;
    case mt::SingleInstance::Role::Unreachable:
        QTextStream(stderr) << "Marblethorne is already running but does not answer; close it and start again.\n";
        return 1;
    case mt::SingleInstance::Role::Primary:
        break;
    }

    // The view model outlives the window: it is made before it and destroyed
    // after it. Its set-up flows open rclone's configuration page through the
    // desktop's default browser.
    mt::WebEnginePlatformServices services;
    mt::ScannerViewModel::Seams seams;
    seams.openURL = [&services](const QUrl &url) { services.openUrl(url); };
    mt::ScannerViewModel viewModel(std::move(seams));
    auto window = std::make_unique<mt::MainWindow>(&viewModel, &services);
    QObject::connect(&instance, &mt::SingleInstance::activationRequested, window.get(),
                     &mt::MainWindow::bringToFront);
    window->show();
    mt::QuitOnSignal quitOnSignal;
    const int status = app.exec();
    // Every load and its rclone children, the sign-in child and the
    // configuration daemons end before the program does.
    QCoro::waitFor(viewModel.stopForQuit());
    window.reset();
    return status;
}
