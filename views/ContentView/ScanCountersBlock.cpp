/*
 * Two labels are refreshed from each progress report above a caption that stays fixed. The
 * constructor creates them empty and ends with setProgress, so the first report takes the same
 * path as later ones.
 */
#include "ContentView/ScanCountersBlock.h"

#include "ContentView/PaneStateFrame.h"
#include "ContentView/ScanProgressTexts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mt {

ScanCountersBlock::ScanCountersBlock(const ScanProgress &progress, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    items_ = PaneStateFrame::plainLabel(QString(), TextStyle::Title2, Palette::Role::Primary, this);
    // This must follow plainLabel, which applies the proportional style font. With digits of equal
    // width, the centred count does not shift sideways as it goes from 1,204 to 1,205.
    items_->setFont(TextStyle::monospacedFont(TextStyle::Title2, QFont::Bold));
    filesAndFolders_ = PaneStateFrame::plainLabel(QString(), TextStyle::Caption2, Palette::Role::Secondary, this);
    column->addWidget(items_, 0, Qt::AlignHCenter);
    column->addWidget(filesAndFolders_, 0, Qt::AlignHCenter);
    column->addWidget(PaneStateFrame::plainLabel(tr("Items scanned"), TextStyle::Caption2, Palette::Role::Tertiary, this),
                      0, Qt::AlignHCenter);
    setProgress(progress);
}

void ScanCountersBlock::setProgress(const ScanProgress &progress)
{
    const QString items = ScanProgressTexts::items(progress);
    // The formatted texts are compared, so a report that reads the same on screen touches neither
    // label.
    if (items_->text() != items)
        items_->setText(items);
    const QString filesAndFolders = ScanProgressTexts::filesAndFolders(progress);
    if (filesAndFolders_->text() != filesAndFolders)
        filesAndFolders_->setText(filesAndFolders);
}

} // namespace mt
