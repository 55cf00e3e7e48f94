/*
 * Equal stretches above and below an inner column keep that column vertically centred. Both
 * addCentred overloads append to the inner column, so the stretches stay at the two ends.
 */
#include "ContentView/PaneStateFrame.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mt {

PaneStateFrame::PaneStateFrame(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    column_ = new QVBoxLayout;
    column_->setSpacing(16);
    outer->addLayout(column_);
    outer->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QLabel *PaneStateFrame::plainLabel(const QString &text, TextStyle::Role style, Palette::Role role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel's default format guesses rich text from the content, so plain text is fixed here
    // before the text is set.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    TextStyle::apply(label, style);
    Palette::setForeground(label, role);
    return label;
}

void PaneStateFrame::addCentred(QWidget *child, int extraSpaceAbove)
{
    // The spacer adds to the column's own gap: with 8, the distance to the previous child is 16 +
    // 8 = 24 pixels.
    if (extraSpaceAbove > 0)
        column_->addSpacing(extraSpaceAbove);
    column_->addWidget(child, 0, Qt::AlignHCenter);
}

void PaneStateFrame::addCentred(QLayout *column)
{
    // The stretches on both sides share the spare width equally, which centres the nested column.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);
    column_->addLayout(row);
}

} // namespace mt
