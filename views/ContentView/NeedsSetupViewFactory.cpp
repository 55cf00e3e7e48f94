/*
 * Wraps the pane behind a plain QWidget pointer, so callers need not know its class.
 */
#include "ContentView/NeedsSetupViewFactory.h"

#include "ContentView/NeedsSetupView.h"

namespace mt {

QWidget *createNeedsSetupView(ScannerViewModelInterface *vm, PlatformServices *services,
                              std::shared_ptr<CloudStorageProvider> provider, QWidget *parent)
{
    return new NeedsSetupView(std::move(provider), vm, services, parent);
}

void updateNeedsSetupView(QWidget *view, std::shared_ptr<CloudStorageProvider> provider)
{
    // Null or another kind of widget fails the cast and is left alone.
    if (auto *pane = qobject_cast<NeedsSetupView *>(view))
        pane->setProvider(std::move(provider));
}

} // namespace mt
