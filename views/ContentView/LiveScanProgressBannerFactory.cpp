#include "ContentView/LiveScanProgressBannerFactory.h"

#include "kit/Palette.h"
#include "kit/StandInView.h"

#include <QLocale>

namespace mt {

namespace {

QString summary(const ScanProgress &p)
{
    return QStringLiteral("%1 items").arg(QLocale().toString(qlonglong(p.itemsScanned())));
}

} // namespace

// Stand-in until the banner lands: a small panel with the item count.
QWidget *createLiveScanProgressBanner(ScannerViewModelInterface *, const ScanProgress &progress, QPoint home,
                                      QWidget *parent)
{
    auto *banner = new StandInView(QStringLiteral("LiveScanProgressBanner"), summary(progress), parent);
    banner->move(home);
    banner->setAutoFillBackground(true);
    QPalette p = banner->palette();
    p.setColor(QPalette::Window, Palette::material());
    banner->setPalette(p);
    banner->setFixedSize(260, 90);
    return banner;
}

void updateLiveScanProgressBanner(QWidget *banner, const ScanProgress &progress)
{
    if (auto *standIn = qobject_cast<StandInView *>(banner))
        standIn->setDetail(summary(progress));
}

} // namespace mt
