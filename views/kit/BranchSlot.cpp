/*
 * Keeps at most one current view, remembered together with its key; ensure() either returns it or
 * retires it and builds the next.
 */
#include "kit/BranchSlot.h"

#include <QVBoxLayout>

namespace mt {

BranchSlot::BranchSlot(QWidget *parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

QWidget *BranchSlot::ensure(const QString &key, const Factory &make)
{
    // The guarded pointer turns null if the view was deleted elsewhere, so the same key then
    // builds a new one. The flag tells an empty key from no key.
    if (hasKey_ && key == key_ && current_) {
        lastCreated_ = false;
        return current_;
    }
    retire();
    key_ = key;
    hasKey_ = true;
    QWidget *view = make(this);
    lastCreated_ = true;
    current_ = view;
    if (view) {
        if (view->parentWidget() != this)
            view->setParent(this);
        layout_->addWidget(view);
        view->show();
    }
    emit viewReplaced(view);
    return view;
}

void BranchSlot::clear()
{
    retire();
    key_.clear();
    hasKey_ = false;
}

void BranchSlot::retire()
{
    if (QWidget *old = current_) {
        current_ = nullptr;
        layout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace mt
