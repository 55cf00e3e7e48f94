#include "ContentView/ScanningViewFactory.h"

#include "format/SizeFormatter.h"
#include "kit/StandInView.h"

#include <QLocale>

namespace mt {

namespace {

QString summary(const ScanProgress &p)
{
    return QStringLiteral("%1 items · %2 — %3")
        .arg(QLocale().toString(qlonglong(p.itemsScanned())), formatBytes(p.bytesAccountedFor), p.stage.path);
}

} // namespace

// Stand-in until the scanning view lands: the counters and the stage's path.
QWidget *createScanningView(const ScanProgress &progress, QWidget *parent)
{
    return new StandInView(QStringLiteral("ScanningView"), summary(progress), parent);
}

void updateScanningView(QWidget *view, const ScanProgress &progress)
{
    if (auto *standIn = qobject_cast<StandInView *>(view))
        standIn->setDetail(summary(progress));
}

} // namespace mt
