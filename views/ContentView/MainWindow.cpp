#include "ContentView/MainWindow.h"

#include "ContentView/DetailArea.h"
#include "ContentView/KeyWindowActivator.h"
#include "ContentView/SidebarView.h"
#include "LocalVolumePickerSheetFactory.h"
#include "diagnostics/ScanUISettings.h"
#include "kit/FlagBoundDialog.h"
#include "kit/Palette.h"
#include "kit/PlatformServices.h"
#include "platform/DetachedTask.h"

#include <QAction>
#include <QListView>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QPainter>
#include <QToolBar>

namespace mt {

namespace {

// A flat bar in the window's colour with a separator line under it. The
// style's own toolbar (a gradient drawn into a window-wide pixmap) costs
// several milliseconds of the first frame.
class FlatToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.fillRect(QRect(0, height() - 1, width(), 1), Palette::separator(palette()));
    }
};

} // namespace

MainWindow::MainWindow(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
    : QMainWindow(parent), vm_(vm), services_(services)
{
    sidebar_ = new SidebarView(vm_, services_, this);
    detail_ = new DetailArea(vm_, services_, this);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, kMinimumWidth - 220});
    splitter_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(splitter_);

    toolbar_ = new FlatToolBar(tr("Toolbar"), this);
    toolbar_->setObjectName(QStringLiteral("mainToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->toggleViewAction()->setEnabled(false);
    toolbar_->addActions(sidebar_->toolbarActions());
    auto *spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    QAction *badges = toolbar_->addWidget(detail_->toolbarItem());
    badges->setVisible(detail_->toolbarItemShown());
    connect(detail_, &DetailArea::toolbarItemVisibilityChanged, badges, &QAction::setVisible);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    setContextMenuPolicy(Qt::NoContextMenu);  // no toolbar-hiding menu

    auto *quit = new QAction(tr("Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);

    volumePicker_ = new FlagBoundDialog(
        this, [this] { return vm_->showLocalVolumePicker(); }, [this](bool v) { vm_->setShowLocalVolumePicker(v); },
        [this](QWidget *parent) { return createLocalVolumePickerSheet(vm_, parent); });
    volumePicker_->follow(vm_, &ScannerViewModelInterface::showLocalVolumePickerChanged);

    activator_ = new KeyWindowActivator(this, this);

    connect(vm_, &ScannerViewModelInterface::activeProviderChanged, this, &MainWindow::syncTitle);
    // Connected after construction: an address already present when the
    // window opens is not opened, only later ones.
    connect(vm_, &ScannerViewModelInterface::oauthBrowserURLChanged, this, &MainWindow::oauthBrowserURLChanged);
    connect(vm_, &ScannerViewModelInterface::stateChanged, activator_, &KeyWindowActivator::update);
    syncTitle();
    // Roomier than the minimum, within the screen.
    QSize start(1100, 720);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        start = start.boundedTo(screen->availableSize());
    resize(start.expandedTo(minimumSizeHint()));
    // Keyboard users start in the account list.
    sidebar_->list()->setFocus(Qt::OtherFocusReason);
}

QString MainWindow::titleFor(const ProviderPtr &activeProvider)
{
    return activeProvider ? activeProvider->displayName() : ScanUISettings::appShortName;
}

QDialog *MainWindow::localVolumePicker() const
{
    return volumePicker_->dialog();
}

void MainWindow::syncTitle()
{
    setWindowTitle(titleFor(vm_->activeProvider()));
}

void MainWindow::oauthBrowserURLChanged()
{
    const std::optional<QUrl> url = vm_->oauthBrowserURL();
    if (!url)
        return;
    services_->openUrl(*url);
    // Cleared after each opening, so the same address reported again later is
    // opened again.
    vm_->acknowledgeOAuthBrowserOpened();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        mt::detach(loadAccounts(), "load the account list");
    activator_->update();
}

QCoro::Task<> MainWindow::loadAccounts()
{
    // The view model outlives the window: the refresh runs to its end even if
    // the window goes away meanwhile.
    co_await vm_->refreshProviders();
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace mt
