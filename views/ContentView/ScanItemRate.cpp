#include "ContentView/ScanItemRate.h"

#include <QCoreApplication>

#include <cmath>

namespace mt {

void ScanItemRate::observe(int64_t count, ScanItemsRateEMA::Clock::time_point now)
{
    if (count == count_)
        return;
    if (count < count_)
        ema_ = ScanItemsRateEMA{};
    count_ = count;
    ema_.record(count, now);
    rate_ = ema_.smoothedPerSecond;
    instantRate_ = ema_.instantPerSecond;
}

bool ScanItemRate::showsRateBlock(double rate, double instantRate)
{
    return rate > kShownAbove || instantRate > kShownAbove;
}

bool ScanItemRate::showsCurrentLine(double instantRate)
{
    return instantRate > kShownAbove;
}

QString ScanItemRate::perSecondText(double perSecond)
{
    // std::round rounds halves away from zero; adding 0.0 turns a rounded
    // -0 into 0. Printed from the double, so no rate can overflow an integer.
    const double rounded = std::round(perSecond) + 0.0;
    const QString digits = std::isfinite(rounded) ? QString::number(rounded, 'f', 0) : QStringLiteral("0");
    return digits + QStringLiteral("/s");
}

QString ScanItemRate::currentText(double instantRate)
{
    return QCoreApplication::translate("ScanItemRate", "Current %1").arg(perSecondText(instantRate));
}

} // namespace mt
