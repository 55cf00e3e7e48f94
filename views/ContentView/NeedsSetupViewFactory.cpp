#include "ContentView/NeedsSetupViewFactory.h"

#include "kit/StandInView.h"

namespace mt {

namespace {

QString summary(const std::shared_ptr<CloudStorageProvider> &provider)
{
    return provider ? provider->displayName() : QString();
}

} // namespace

// Stand-in until the needs-setup view lands: the account's name.
QWidget *createNeedsSetupView(ScannerViewModelInterface *, PlatformServices *,
                              std::shared_ptr<CloudStorageProvider> provider, QWidget *parent)
{
    return new StandInView(QStringLiteral("NeedsSetupView"), summary(provider), parent);
}

void updateNeedsSetupView(QWidget *view, std::shared_ptr<CloudStorageProvider> provider)
{
    if (auto *standIn = qobject_cast<StandInView *>(view))
        standIn->setDetail(summary(provider));
}

} // namespace mt
