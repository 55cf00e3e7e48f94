/*
 * Builds a dialog with a header above one content slot and keeps that slot in step with the view
 * model's configuration address. sync() fills the slot, once from the constructor and again on
 * each webConfigURLChanged. The buttons do not close the dialog themselves; they only call the
 * view model.
 */
#include "ContentView/WebConfigSheet.h"

#include "ContentView/OnboardingWidgets.h"
#include "ContentView/RcloneLocalConfigBrowserGate.h"
#include "kit/BranchSlot.h"
#include "kit/ButtonStyle.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mt {

WebConfigSheet::WebConfigSheet(ProviderPtr provider, ScannerViewModelInterface *vm, PlatformServices *services,
                               QWidget *parent)
    : QDialog(parent), m_provider(std::move(provider)), m_vm(vm), m_services(services)
{
    const QString title = QStringLiteral("Connect ") + m_provider->displayName();
    setWindowTitle(title);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonStyle::Bordered);
    m_done = makeButton(QStringLiteral("Done \u2014 Start Scanning"), ButtonStyle::Prominent);
    const auto header = OnboardingWidgets::sheetHeader(
        title, QStringLiteral("We recommend the browser buttons below. When finished, click Done."), 2,
        {m_cancel, m_done}, Qt::AlignVCenter, this);
    m_title = header.title;
    layout->addWidget(header.widget);
    layout->addWidget(OnboardingWidgets::divider(this));

    m_content = new BranchSlot(this);
    layout->addWidget(m_content, 1);

    // The view-model call comes first; it also lowers showWebConfigSheet, so
    // the write after it normally finds the flag down already. Nothing of the
    // sheet is touched after the calls: they may close it.
    const ProviderPtr p = m_provider;
    // vm and p are captured by value in place of this, so the second call reads no member of a
    // sheet that the first call may have closed.
    connect(m_cancel, &QPushButton::clicked, this, [vm, p] {
        vm->cancelSetup(p);
        vm->setShowWebConfigSheet(false);
    });
    connect(m_done, &QPushButton::clicked, this, [vm, p] {
        vm->finishSetup(p);
        vm->setShowWebConfigSheet(false);
    });

    connect(vm, &ScannerViewModelInterface::webConfigURLChanged, this, &WebConfigSheet::sync);
    // The signal covers only later changes; without this call the slot would stay empty until the
    // first one.
    sync();
}

QWidget *WebConfigSheet::contentView() const
{
    return m_content->current();
}

void WebConfigSheet::sync()
{
    const std::optional<QUrl> url = m_vm->webConfigURL();
    // Recomputed on every call, so an address that is withdrawn brings the waiting view back.
    m_showsGate = url.has_value();
    if (url) {
        QWidget *gate = m_content->ensure(QStringLiteral("gate"), [&](QWidget *parent) {
            return new RcloneLocalConfigBrowserGate(*url, m_services, parent);
        });
        // A gate kept from an earlier call still has the older address, so the current one is set
        // each time; for a new gate this repeats the constructor's value. The cast holds because
        // the "gate" key is filled only by the lambda above.
        static_cast<RcloneLocalConfigBrowserGate *>(gate)->setUrl(*url);
        return;
    }
    m_content->ensure(QStringLiteral("waiting"), [](QWidget *parent) {
        QWidget *waiting = OnboardingWidgets::waitingView(QStringLiteral("Starting configuration helper\u2026"),
                                                          TextStyle::Body, 12, 0, parent);
        waiting->setObjectName(QStringLiteral("webConfigWaiting"));
        return waiting;
    });
}

} // namespace mt
