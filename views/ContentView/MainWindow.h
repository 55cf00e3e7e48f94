// The application's one window: the account sidebar on the left, the detail
// area of the active account's pane on the right, one toolbar, the window
// title after the active account. When first shown it loads the account list
// once; it opens each sign-in address the view model reports in the browser
// (and acknowledges it), and shows the local volume picker while the view
// model asks for it.
//
//   mt::SystemPlatformServices services;
//   mt::MainWindow window(&viewModel, &services);
//   window.show();
//   ...
//   window.bringToFront();   // a second start of the program asked for it
//
// The view model outlives the window; the window only reads and calls it.
#pragma once

#include "viewmodel/ScannerViewModelInterface.h"

#include <QMainWindow>

#include <qcoro/qcorotask.h>

class QSplitter;
class QToolBar;

namespace mt {

class DetailArea;
class FlagBoundDialog;
class KeyWindowActivator;
class PlatformServices;
class SidebarView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 600;

    MainWindow(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

    // The title for an active account (its display name), or the
    // application's short name without one.
    static QString titleFor(const ProviderPtr &activeProvider);

    // Shows the window in front of the others with the keyboard, as far as
    // the window manager allows.
    void bringToFront();

    SidebarView *sidebar() const { return sidebar_; }
    DetailArea *detail() const { return detail_; }
    QToolBar *toolbar() const { return toolbar_; }
    QSplitter *splitter() const { return splitter_; }
    KeyWindowActivator *keyWindowActivator() const { return activator_; }
    QDialog *localVolumePicker() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadAccounts();
    void syncTitle();
    void oauthBrowserURLChanged();

    ScannerViewModelInterface *vm_;
    PlatformServices *services_;
    SidebarView *sidebar_;
    DetailArea *detail_;
    QSplitter *splitter_;
    QToolBar *toolbar_;
    FlagBoundDialog *volumePicker_;
    KeyWindowActivator *activator_;
};

} // namespace mt
