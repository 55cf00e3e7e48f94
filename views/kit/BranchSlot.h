// A place in a window that shows one of several views, chosen by a branch key:
// while the key stays the same the shown view keeps its identity (and with it
// what the user typed, a drag offset, an average), and the caller pushes new
// inputs into it; a new key replaces the view with a fresh one.
//
//   QWidget *view = slot->ensure(QStringLiteral("scanning"),
//                                [&](QWidget *parent) { return createScanningView(progress, parent); });
//   updateScanningView(view, progress);   // same key: the same widget, new inputs
//   slot->ensure(QStringLiteral("error"), ...);   // new key: the scanning view is hidden, deleted later
//
// The replaced view is hidden at once and deleted from the event loop, never
// synchronously: the change that replaces it may come from a slot of that very
// view. Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace mt {

class BranchSlot : public QWidget {
    Q_OBJECT

public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    explicit BranchSlot(QWidget *parent = nullptr);

    // Shows the view of `key`: the current one when the key is unchanged, else
    // the one `make` returns (parented to this slot). Returns the shown view.
    QWidget *ensure(const QString &key, const Factory &make);

    // Removes the shown view (hidden now, deleted later) and forgets the key.
    void clear();

    QWidget *current() const { return current_; }
    const QString &key() const { return key_; }
    // Whether the last ensure() made a new view.
    bool lastEnsureCreated() const { return lastCreated_; }

signals:
    // A new view was put in place (after the old one was hidden).
    void viewReplaced(QWidget *view);

private:
    void retire();

    QVBoxLayout *layout_;
    QPointer<QWidget> current_;
    QString key_;
    bool hasKey_ = false;
    bool lastCreated_ = false;
};

} // namespace mt
