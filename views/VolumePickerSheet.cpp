/*
 * Reads the volumes in a coroutine and shows them as a list with one checked row. Each reload
 * takes a new generation number, and present() puts only the newest result into m_choices and the
 * list model. The chosen id lives in m_selection, which select() alone writes: the delegate reads
 * it through a pointer to place the checkmark, syncButtons() to enable the start button, and
 * startScan() to look up the path. Moving the current row leads back to select(). The buttons and
 * Escape only call the view model.
 */
#include "VolumePickerSheet.h"

#include "ContentView/OnboardingWidgets.h"
#include "VolumePickerSheetRules.h"
#include "kit/ButtonStyle.h"
#include "kit/Palette.h"
#include "kit/Spinner.h"
#include "kit/SymbolIcons.h"
#include "kit/TextStyle.h"
#include "platform/DetachedTask.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mt {

using LocalVolumePickerOptions::Choice;

namespace {

// The roles begin after Qt::UserRole to stay clear of Qt's own.
enum Role { IdRole = Qt::UserRole + 1, PathLineRole, CapacityRole };

constexpr int kRowPadding = 2;
constexpr int kLineSpacing = 4;
constexpr int kSideMargin = 8;
constexpr int kCheckmarkSize = 16;

} // namespace

// The choices as rows; the display text is the title (type-to-select goes by it).
class LocalVolumePickerSheet::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The reset makes the view forget its current row, so present() has to set it again
    // afterwards.
    void setChoices(std::vector<Choice> choices)
    {
        beginResetModel();
        m_choices = std::move(choices);
        endResetModel();
    }
    // Gives the first row with this id, or -1 when no row has it, as with an empty list.
    int rowOf(const QString &id) const
    {
        for (size_t i = 0; i < m_choices.size(); ++i)
            if (m_choices[i].id == id)
                return int(i);
        return -1;
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_choices.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_choices.size()))
            return {};
        const Choice &c = m_choices[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole: return c.title;
        // Joins the painted lines into one phrase, since a screen reader cannot see the path and
        // capacity that the delegate draws itself.
        case Qt::AccessibleTextRole: {
            const std::optional<QString> capacity = c.capacitySummary();
            return c.title + QLatin1Char(' ') + c.pathLine + (capacity ? QLatin1Char(' ') + *capacity : QString());
        }
        case IdRole: return c.id;
        case PathLineRole: return c.pathLine;
        case CapacityRole: {
            const std::optional<QString> capacity = c.capacitySummary();
            // An invalid value, not an empty string, means no capacity line: sizeHint() and
            // paint() both test isValid().
            return capacity ? QVariant(*capacity) : QVariant();
        }
        }
        return {};
    }

private:
    std::vector<Choice> m_choices;
};

// A row: the title with the checkmark of the selected row at the trailing
// edge, the path line, and the capacity line when there is one.
class LocalVolumePickerSheet::Delegate : public QStyledItemDelegate {
public:
    // The pointer leads to the sheet's m_selection, so a new selection needs a repaint and no call
    // to the delegate.
    Delegate(const QString *selection, QObject *parent) : QStyledItemDelegate(parent), m_selection(selection) {}

    // Must add up the same lines and gaps that paint() draws. With font heights 17, 13 and 12, a
    // row without capacity is 4 + 17 + 4 + 13 + 4 = 42 high, and one with capacity is 58. The
    // width is nominal, because paint() elides the title and path to the row it gets.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        qreal height = kRowPadding * 2 + TextStyle::metrics(TextStyle::Body).height() + kLineSpacing
                       + TextStyle::metrics(TextStyle::Caption).height();
        if (index.data(CapacityRole).isValid())
            height += kLineSpacing + QFontMetricsF(capacityFont()).height();
        return QSize(200, int(std::ceil(height)) + 4);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the row's background (selection, alternating
        // colours); the texts are drawn below.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, view);

        // Two separate states: the checkmark follows the sheet's chosen id, the colours follow the
        // view's own highlight.
        const bool selected = index.data(IdRole).toString() == *m_selection;
        const bool highlighted = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        const QColor primary = highlighted ? palette.color(QPalette::HighlightedText) : Palette::primary(palette);
        // Both weaker shades are the primary colour made translucent, so on a highlighted row they
        // derive from the highlighted text colour too, and there they fade less.
        QColor secondary = primary;
        secondary.setAlphaF(highlighted ? 0.8 : 0.5);
        QColor tertiary = primary;
        tertiary.setAlphaF(highlighted ? 0.7 : 0.26);

        // A row 400 wide and 42 high leaves an area from x 8 to 392 and from y 4 to 40.
        QRectF area = QRectF(option.rect).adjusted(kSideMargin, kRowPadding + 2, -kSideMargin, -kRowPadding);
        painter->save();
        const QFontMetricsF &body = TextStyle::metrics(TextStyle::Body);
        // The checkmark's room is kept free in unselected rows as well, so a title is not elided
        // differently when the selection moves. In an area 384 wide the title gets 360, which
        // leaves a gap of 8 before the mark of 16.
        QRectF titleRect(area.left(), area.top(), area.width() - (kCheckmarkSize + 8), body.height());
        painter->setFont(TextStyle::font(TextStyle::Body));
        painter->setPen(primary);
        painter->drawText(titleRect, Qt::AlignLeading | Qt::AlignVCenter,
                          body.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
        if (selected) {
            const QRectF mark(area.right() - kCheckmarkSize, titleRect.center().y() - kCheckmarkSize / 2.0,
                              kCheckmarkSize, kCheckmarkSize);
            SymbolIcons::paint(*painter, mark, QStringLiteral("checkmark.circle.fill"),
                               highlighted ? primary : Palette::accent(palette));
        }
        qreal y = titleRect.bottom() + kLineSpacing;
        const QFontMetricsF &caption = TextStyle::metrics(TextStyle::Caption);
        painter->setFont(TextStyle::font(TextStyle::Caption));
        painter->setPen(secondary);
        const QRectF pathRect(area.left(), y, area.width(), caption.height());
        // Eliding in the middle keeps both the start of the path and its last folder readable.
        painter->drawText(pathRect, Qt::AlignLeading | Qt::AlignVCenter,
                          caption.elidedText(index.data(PathLineRole).toString(), Qt::ElideMiddle, pathRect.width()));
        y = pathRect.bottom() + kLineSpacing;
        const QVariant capacity = index.data(CapacityRole);
        if (capacity.isValid()) {
            // Digits of one width, so the figures of the rows line up.
            const QFont font = capacityFont();
            painter->setFont(font);
            painter->setPen(tertiary);
            painter->drawText(QRectF(area.left(), y, area.width(), QFontMetricsF(font).height()),
                              Qt::AlignLeading | Qt::AlignVCenter, capacity.toString());
        }
        // The view paints its other rows with the same painter, so font and pen must not leak out.
        painter->restore();
    }

private:
    // Shared by sizeHint() and paint(), so the height measured is that of the font drawn.
    static QFont capacityFont() { return TextStyle::monospacedFont(TextStyle::Caption2); }
    const QString *m_selection;
};

LocalVolumePickerSheet::LocalVolumePickerSheet(ScannerViewModelInterface *vm, QWidget *parent,
                                               LocalVolumePickerOptions::SystemView system,
                                               VolumePickerSheetChoices::Limits limits)
    : QDialog(parent), m_vm(vm), m_system(std::move(system)), m_limits(limits)
{
    setWindowTitle(QStringLiteral("Choose disk to scan"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(OnboardingWidgets::text(
        QStringLiteral("Local scans can read a lot of files. Pick a volume below (keyboard: type the first letters or "
                       "use \u2191\u2193, Enter to confirm). You can change this later by selecting the account again."),
        TextStyle::Subheadline, this, Palette::Role::Secondary, OnboardingWidgets::Wraps));

    // The loading page has to be added first: present() finds it as widget 0.
    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    loading->setObjectName(QStringLiteral("volumePickerLoading"));
    loading->setMinimumHeight(200);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto *loadingRow = new QHBoxLayout;
    loadingRow->addStretch(1);
    loadingRow->addWidget(new Spinner(Spinner::Small, loading));
    loadingRow->addWidget(OnboardingWidgets::text(QStringLiteral("Loading volumes\u2026"), TextStyle::Body, loading,
                                                  Palette::Role::Secondary));
    loadingRow->addStretch(1);
    loadingColumn->addLayout(loadingRow);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);

    m_model = new Model(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("volumePickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(&m_selection, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAlternatingRowColors(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAccessibleName(QStringLiteral("Volumes"));
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);
    // Connected after setModel(), which gives the view a new selection model; an earlier
    // connection would stay with the old one. An invalid index is ignored, so losing the current
    // row does not clear the chosen id.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    select(current.data(IdRole).toString());
            });

    auto *buttons = new QHBoxLayout;
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonStyle::Bordered, this);
    m_start = makeButton(QStringLiteral("Start scan"), ButtonStyle::Prominent, this);
    // Buttons in a dialog are auto-default unless told otherwise, and a focused Cancel would then
    // take Return away from the start button.
    m_cancel->setAutoDefault(false);
    m_start->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);
    // The sheet is the context object, so the connection ends with it.
    connect(m_cancel, &QPushButton::clicked, this, [vm] { vm->cancelLocalDiskScanPicker(); });
    connect(m_start, &QPushButton::clicked, this, &LocalVolumePickerSheet::startScan);
    connect(vm, &ScannerViewModelInterface::pendingLocalDiskPickerRemoteIDChanged, this,
            &LocalVolumePickerSheet::reloadChoicesAndSelection);

    // Sets the start button for the still empty selection, before any list has arrived.
    syncButtons();
    // Comes last because present() uses the model, the stack, the list and the start button made
    // above.
    reloadChoicesAndSelection();
}

LocalVolumePickerSheet::~LocalVolumePickerSheet() = default;

// Raising the generation before the read starts makes older reads stale at once: if read 1 is
// still running when read 2 starts, 1 is dropped even if it finishes last. The rows shown so far
// stay until the new result arrives. Without a pending account the saved path is asked for with an
// empty id.
void LocalVolumePickerSheet::reloadChoicesAndSelection()
{
    const QString saved = m_vm->savedLocalScanPath(m_vm->pendingLocalDiskPickerRemoteID().value_or(QString()));
    detach(load(++m_generation, saved), "reading the local volumes");
}

// The sheet may be destroyed while the read is suspended, so after the co_await it is reached
// through the QPointer alone, and that is tested before the generation is read. The path is taken
// by value to live in the coroutine's frame. If the read throws, present() is not reached.
QCoro::Task<> LocalVolumePickerSheet::load(uint64_t generation, QString savedPath)
{
    QPointer<LocalVolumePickerSheet> self(this);
    VolumePickerSheetChoices::Loaded loaded = co_await VolumePickerSheetChoices::load(savedPath, m_system, m_limits);
    if (!self || generation != self->m_generation)
        co_return;
    self->present(std::move(loaded));
}

// Runs on the main thread, where load() resumes.
void LocalVolumePickerSheet::present(VolumePickerSheetChoices::Loaded loaded)
{
    m_choices = std::move(loaded.choices);
    m_model->setChoices(m_choices);
    m_stack->setCurrentWidget(m_choices.empty() ? m_stack->widget(0) : m_list);
    // Called directly and not left to the row change below, which does not happen when the list is
    // empty or the id has no row. When the row does change, select() runs again with the same id.
    select(loaded.selection);
    const int row = m_model->rowOf(m_selection);
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        m_list->setCurrentIndex(index);
        m_list->scrollTo(index);
    }
    // Arrow keys and type-to-select then work without a click first.
    m_list->setFocus();
}

// The checkmark is not model data, so no model signal would repaint it. The whole viewport is
// updated because the old row must lose its mark as the new one gains it.
void LocalVolumePickerSheet::select(const QString &id)
{
    m_selection = id;
    m_list->viewport()->update();
    syncButtons();
}

void LocalVolumePickerSheet::syncButtons()
{
    // Asks for the pending account afresh each time, as it can change while the sheet is open.
    m_start->setEnabled(VolumePickerSheetRules::startScanEnabled(m_vm->pendingLocalDiskPickerRemoteID(), m_selection));
}

void LocalVolumePickerSheet::startScan()
{
    // Applies the button's rule also to a call that does not come from a click.
    if (!m_start->isEnabled())
        return;
    // Both values are copied into locals first, so the confirming call is not handed references
    // into a sheet that it may bring down.
    const QString remote = VolumePickerSheetRules::confirmedRemoteID(m_vm->pendingLocalDiskPickerRemoteID());
    const QString path = VolumePickerSheetRules::scanPathOf(m_choices, m_selection);
    // The view model lowers the sheet's flag: nothing of the sheet after this.
    m_vm->confirmLocalDiskScan(remote, path);
}

void LocalVolumePickerSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape is the Cancel button, not a silent close (which would leave the
    // account active with nothing to show).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted and not passed on, since QDialog would answer Escape with reject().
        event->accept();
        m_vm->cancelLocalDiskScanPicker();
        return;
    }
    // QDialog turns Return into a click on the default button, the start button.
    QDialog::keyPressEvent(event);
}

} // namespace mt
