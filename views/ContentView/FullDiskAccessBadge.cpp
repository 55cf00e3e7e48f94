#include "ContentView/FullDiskAccessBadge.h"

#include "ContentView/PaneStateFrame.h"
#include "kit/ButtonStyle.h"
#include "kit/SymbolIcons.h"
#include "kit/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace mt {

FullDiskAccessBadge::FullDiskAccessBadge(std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("FullDiskAccessBadge"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("lock.shield"), 12, Palette::Role::Orange, this), 0, Qt::AlignVCenter);
    text_ = PaneStateFrame::plainLabel(tr("Some folders couldn’t be read"), TextStyle::Caption, Palette::Role::Orange,
                                       this);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    // This desktop has no settings pane that grants a program more access, so
    // the advice offers none; the folders' permissions are the user's to check.
    close_ = new QPushButton(this);
    applyButtonStyle(close_, ButtonStyle::Plain);
    close_->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), Palette::secondary()));
    close_->setIconSize(QSize(10, 10));
    close_->setFixedSize(14, 14);
    close_->setAccessibleName(tr("Dismiss"));
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });
    row->addWidget(close_, 0, Qt::AlignVCenter);
}

} // namespace mt
