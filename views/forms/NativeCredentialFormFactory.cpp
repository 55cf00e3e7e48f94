/*
 * Builds the credential form for a remote and returns it as a plain QWidget, so hosts depend on
 * neither the content class nor the forms' headers.
 */
#include "forms/NativeCredentialFormFactory.h"

#include "forms/NativeCredentialOnboardingContent.h"

namespace mt {

QWidget *createNativeCredentialForm(const NativeCredentialOnboardingKind &kind,
                                    NativeCredentialFormPresentation presentation, const QString &remoteName,
                                    ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
{
    return new NativeCredentialOnboardingContent(kind, remoteName, presentation, vm, services, parent);
}

} // namespace mt
