#include "ContentView/DoneBadgesRowFactory.h"

#include "format/SizeFormatter.h"
#include "tree/FileNode.h"

#include <QLabel>

namespace mt {

namespace {

QString summary(const PaneDone &done)
{
    QString text = done.root ? formatBytes(done.root->size()) : QString();
    if (done.occupiedBytes)
        text += QStringLiteral(" of %1").arg(formatBytes(*done.occupiedBytes));
    if (done.cacheDate)
        text += QStringLiteral(" · cached");
    return text;
}

} // namespace

// Stand-in until the badges land: one plain line with the accounted size.
QWidget *createDoneBadgesRow(ScannerViewModelInterface *, const PaneDone &done, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("DoneBadgesRow"));
    label->setTextFormat(Qt::PlainText);
    label->setText(summary(done));
    return label;
}

void updateDoneBadgesRow(QWidget *row, const PaneDone &done)
{
    if (auto *label = qobject_cast<QLabel *>(row))
        label->setText(summary(done));
}

} // namespace mt
