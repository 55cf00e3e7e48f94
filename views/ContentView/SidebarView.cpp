/*
 * Connects the sidebar's list, toolbar actions and dialogs to the view model. Selection runs in a
 * loop: a user's pick goes to the view model, and syncSelection then makes the list show whichever
 * account is active; applyingSelection_ stops that programmatic change from counting as a new
 * pick. Row rebuilds and loading changes also start or stop the spinner timer, which repaints
 * through the delegate. Removal takes two steps: requestRemoval stores an ID and opens a question,
 * and confirmationFinished acts on the answer. The account sheet and the error alert follow view
 * model state instead of being opened here directly.
 */
#include "ContentView/SidebarView.h"

#include "ContentView/AddAccountSheetFactory.h"
#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarRowDelegate.h"
#include "ContentView/SidebarRules.h"
#include "kit/Easing.h"
#include "kit/FlagBoundDialog.h"
#include "kit/Palette.h"
#include "kit/PlainMessageBox.h"
#include "kit/Spinner.h"
#include "kit/SymbolIcons.h"
#include "platform/DetachedTask.h"

#include <QAction>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mt {

namespace {

// Lets Space and Return open or close the More header like a click.
class MoreHeaderKeys : public QObject {
public:
    MoreHeaderKeys(SidebarView *sidebar) : QObject(sidebar), sidebar_(sidebar) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The current row decides, not the selection, because the More header cannot be
            // selected.
            const QModelIndex current = sidebar_->list()->currentIndex();
            if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()
                && sidebar_->model()->kindAt(current.row()) == SidebarModel::RowKind::MoreHeader) {
                sidebar_->toggleMore();
                // Swallows the key so that the list does not handle it as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SidebarView *sidebar_;
};

} // namespace

SidebarView::SidebarView(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
    : QWidget(parent), vm_(vm), services_(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListView(this);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAccessibleName(tr("Cloud Providers"));
    setMinimumWidth(180);
    layout->addWidget(list_);

    model_ = new SidebarModel(vm_, this);
    delegate_ = new SidebarRowDelegate(this);
    // setModel also creates the selection model, so the connection to selectionChanged below has
    // to come after it.
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->installEventFilter(new MoreHeaderKeys(this));

    // A model reset drops the list's selection, and the set of visible loading accounts may
    // differ, so both are worked out again.
    connect(model_, &SidebarModel::rowsRebuilt, this, [this] {
        syncSelection();
        syncSpinnerTimer();
    });
    connect(vm_, &ScannerViewModelInterface::activeProviderChanged, this, &SidebarView::syncSelection);
    connect(vm_, &ScannerViewModelInterface::remoteIDsLoadingChanged, this, &SidebarView::syncSpinnerTimer);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!applyingSelection_)
            userSelectionChanged();
    });
    connect(list_, &QListView::clicked, this, &SidebarView::rowClicked);
    connect(list_, &QListView::customContextMenuRequested, this, &SidebarView::showContextMenu);

    spinnerTimer_.setInterval(Spinner::kStepMs);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        // Phases wrap around from kPhases - 1 to 0. No model data changes, so the viewport has to
        // be repainted by hand.
        spinnerPhase_ = (spinnerPhase_ + 1) % Spinner::kPhases;
        delegate_->setSpinnerPhase(spinnerPhase_);
        list_->viewport()->update();
    });

    chevron_ = new QVariantAnimation(this);
    chevron_->setDuration(200);
    chevron_->setEasingCurve(Easing::easeInOut());
    connect(chevron_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        delegate_->setChevronAngle(v.toReal());
        list_->viewport()->update();
    });

    const QColor toolbarTint = Palette::primary();
    addAction_ = new QAction(SymbolIcons::icon(QStringLiteral("plus.circle"), toolbarTint), tr("Add account"), this);
    addAction_->setToolTip(tr("Add a remote by choosing a cloud service, then sign in in your browser. For another "
                              "account of the same type, right-click a sidebar row."));
    connect(addAction_, &QAction::triggered, this, [this] { vm_->beginAddAccount(); });
    refreshAction_ = new QAction(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), toolbarTint),
                                 tr("Refresh accounts"), this);
    refreshAction_->setToolTip(tr("Reload saved cloud accounts."));
    connect(refreshAction_, &QAction::triggered, this,
            [this] { mt::detach(vm_->refreshProviders(), "refresh accounts"); });
    cancelAction_ = new QAction(tr("Cancel"), this);
    cancelAction_->setToolTip(QString());
    connect(cancelAction_, &QAction::triggered, this, [this] { mt::detach(vm_->cancelScan(), "cancel scan"); });
    connect(vm_, &ScannerViewModelInterface::stateChanged, this, &SidebarView::syncToolbar);
    // Sets the first visibility, since stateChanged only reports later changes.
    syncToolbar();

    addSheet_ = new FlagBoundDialog(
        this, [this] { return vm_->isPresentingAddAccount(); }, [this](bool v) { vm_->setIsPresentingAddAccount(v); },
        [this](QWidget *parent) { return createAddAccountSheet(vm_, services_, parent); });
    // Every time the sheet goes away, by the user or by the view model, the
    // flow is torn down; queued and idempotent, so it never runs inside the
    // flag's own change.
    connect(addSheet_, &FlagBoundDialog::dismissed, this, [this] { vm_->cancelAddAccount(); });
    addSheet_->follow(vm_, &ScannerViewModelInterface::isPresentingAddAccountChanged);

    // The flag is simply whether an error exists. Closing the alert clears the error through the
    // view model; setting true does nothing, because only an error can raise the alert.
    removalAlert_ = new FlagBoundDialog(
        this, [this] { return vm_->accountRemovalError().has_value(); },
        [this](bool v) {
            if (!v)
                vm_->dismissAccountRemovalError();
        },
        [this](QWidget *parent) -> QDialog * {
            QMessageBox *box = createPlainMessageBox(parent, QMessageBox::Warning, tr("Couldn’t remove account"),
                                                     vm_->accountRemovalError().value_or(QString()));
            box->addButton(tr("OK"), QMessageBox::RejectRole);
            return box;
        });
    removalAlert_->follow(vm_, &ScannerViewModelInterface::accountRemovalErrorChanged);
    connect(vm_, &ScannerViewModelInterface::accountRemovalErrorChanged, this, &SidebarView::syncRemovalErrorText);
    // An open question follows the accounts: a renamed account changes the title, and one that has
    // gone turns it into the wording for an unknown account.
    connect(vm_, &ScannerViewModelInterface::providersChanged, this, [this] {
        if (confirmation_) {
            const QString title = SidebarRules::removalTitle(vm_->providers(), pendingRemovalID_);
            confirmation_->setText(title);
            confirmation_->setWindowTitle(title);
        }
    });
}

bool SidebarView::moreExpanded() const
{
    return model_->moreExpanded();
}

void SidebarView::toggleMore()
{
    const bool expand = !model_->moreExpanded();
    chevron_->stop();
    // Starting from the angle now shown avoids a jump when a turn is interrupted: stopped at 40
    // degrees while opening, it goes back from 40 to 0.
    chevron_->setStartValue(delegate_->chevronAngle());
    chevron_->setEndValue(expand ? 90.0 : 0.0);
    chevron_->start();
    model_->setMoreExpanded(expand);
}

QDialog *SidebarView::removalErrorAlert() const
{
    return removalAlert_->dialog();
}

QDialog *SidebarView::addAccountSheet() const
{
    return addSheet_->dialog();
}

void SidebarView::syncSelection()
{
    applyingSelection_ = true;
    const ProviderPtr active = vm_->activeProvider();
    const int row = active ? model_->rowOf(active->remoteID()) : -1;
    QItemSelectionModel *selection = list_->selectionModel();
    if (row >= 0) {
        selection->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        // Also reached when the active account is hidden under a collapsed More; the account stays
        // active, only the highlight goes.
        selection->clearSelection();
    }
    applyingSelection_ = false;
}

void SidebarView::userSelectionChanged()
{
    const QModelIndexList picked = list_->selectionModel()->selectedIndexes();
    if (picked.isEmpty())
        return;  // clearing the list's selection never clears the active account
    const ProviderPtr row = model_->providerAt(picked.front());
    if (!row)
        return;
    // The row may hold an older object than the view model's current list, so the provider is
    // looked up again by ID, and a pick that has gone is ignored.
    const ProviderPtr provider = SidebarRules::providerWithID(vm_->providers(), row->remoteID());
    if (!provider)
        return;
    // Covers the case of the view being destroyed while selectProvider runs.
    QPointer<SidebarView> self(this);
    vm_->selectProvider(provider);
    // The list shows the view model's account, whatever it made of the pick.
    if (self)
        syncSelection();
}

// Accounts are handled by the selection change; the More header is not selectable, so only its
// clicks matter here.
void SidebarView::rowClicked(const QModelIndex &index)
{
    if (index.isValid() && model_->kindAt(index.row()) == SidebarModel::RowKind::MoreHeader)
        toggleMore();
}

// The provider must not be null, as it is dereferenced at once. The menu belongs to the given
// parent and may come back empty.
QMenu *SidebarView::buildContextMenu(const ProviderPtr &provider, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const SidebarRules::MenuEntry &entry : SidebarRules::contextMenu(*vm_, *provider)) {
        switch (entry.kind) {
        case SidebarRules::MenuEntry::AddAnother: {
            QAction *a = menu->addAction(entry.title);
            connect(a, &QAction::triggered, this, [this, provider] {
                mt::detach(vm_->beginAddAnotherAccount(provider), "add another account");
            });
            break;
        }
        case SidebarRules::MenuEntry::Divider: menu->addSeparator(); break;
        case SidebarRules::MenuEntry::Remove: {
            QAction *a = menu->addAction(SymbolIcons::icon(entry.symbol, Palette::red()), entry.title);
            // Only the ID is kept for removal, so the account is looked up afresh once the user
            // confirms.
            const QString id = provider->remoteID();
            connect(a, &QAction::triggered, this, [this, id] { requestRemoval(id); });
            break;
        }
        }
    }
    return menu;
}

void SidebarView::showContextMenu(const QPoint &pos)
{
    const ProviderPtr provider = model_->providerAt(list_->indexAt(pos));
    if (!provider)
        return;
    QMenu *menu = buildContextMenu(provider, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        // A menu that is never shown never closes, so delete-on-close would not free it.
        delete menu;
        return;
    }
    menu->popup(list_->viewport()->mapToGlobal(pos));
}

// Only one question is open at a time. A second request while it is open replaces the pending ID
// and retitles the same box, so the answer applies to the account last asked for.
void SidebarView::requestRemoval(const QString &remoteID)
{
    pendingRemovalID_ = remoteID;
    const QString title = SidebarRules::removalTitle(vm_->providers(), pendingRemovalID_);
    if (confirmation_) {
        confirmation_->setText(title);
        confirmation_->setWindowTitle(title);
        return;
    }
    QMessageBox *box = createPlainMessageBox(this, QMessageBox::Warning, title, SidebarRules::removalMessage());
    QPushButton *remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both end in Cancel by default, so removal takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // With custom buttons the result code of finished is not a standard button, so the clicked
        // button itself is compared.
        confirmationFinished(box, box->clickedButton() == remove);
    });
    confirmation_ = box;
    box->open();
}

void SidebarView::confirmationFinished(QMessageBox *box, bool remove)
{
    // Copied before the reset, because the pending ID must be cleared for either answer while
    // removal still needs it.
    const std::optional<QString> id = pendingRemovalID_;
    pendingRemovalID_.reset();
    if (confirmation_ == box)
        confirmation_ = nullptr;
    // Called from the box's own signal, so deletion waits for the event loop.
    box->deleteLater();
    if (!remove || !id)
        return;
    // The account may have gone while the dialog was open: then nothing is removed.
    if (const ProviderPtr provider = SidebarRules::providerWithID(vm_->providers(), *id))
        mt::detach(vm_->removeAccount(provider), "remove account");
}

void SidebarView::syncToolbar()
{
    cancelAction_->setVisible(SidebarRules::showsCancel(vm_->state()));
}

void SidebarView::syncSpinnerTimer()
{
    if (model_->anyLoadingShown()) {
        // Starting a running QTimer restarts its interval, so frequent loading changes could hold
        // back the next step.
        if (!spinnerTimer_.isActive())
            spinnerTimer_.start();
    } else {
        spinnerTimer_.stop();
    }
    // Repaints even after a stop, so the last spinner disappears.
    list_->viewport()->update();
}

void SidebarView::syncRemovalErrorText()
{
    // Without an open alert the cast gives null and nothing happens. A cleared error leaves the
    // old text in place.
    if (auto *box = qobject_cast<QMessageBox *>(removalAlert_->dialog())) {
        if (const std::optional<QString> error = vm_->accountRemovalError())
            box->setInformativeText(*error);
    }
}

} // namespace mt
