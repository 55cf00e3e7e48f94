// Makes the detail view of an account that is not set up yet (browser sign-in,
// a native credential form, or rclone's configuration page), and pushes a new
// provider into the same view when the pane stays `needsSetup` (another
// account, or the same one after a refresh), so what the user typed survives.
//
//   QWidget *view = mt::createNeedsSetupView(vm, services, pane.provider, parent);
//   mt::updateNeedsSetupView(view, nextPane.provider);
#pragma once

#include "provider/CloudStorageProvider.h"

#include <memory>

class QWidget;

namespace mt {

class PlatformServices;
class ScannerViewModelInterface;

QWidget *createNeedsSetupView(ScannerViewModelInterface *vm, PlatformServices *services,
                              std::shared_ptr<CloudStorageProvider> provider, QWidget *parent);
void updateNeedsSetupView(QWidget *view, std::shared_ptr<CloudStorageProvider> provider);

} // namespace mt
