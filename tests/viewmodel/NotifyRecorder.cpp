/*
 * Finds the view model's notifying properties through Qt's meta-object system and gives each its
 * own probe object. When a signal fires, the probe passes its property's name to record(), which
 * reads the current value back from the view model and appends one text event. The view model must
 * therefore be alive whenever a signal arrives, and store a new value before it emits.
 */
#include "NotifyRecorder.h"

#include "tree/FileNode.h"

#include <QMetaProperty>

#include <algorithm>

namespace mt::test {

namespace {

QString sorted(const QSet<QString> &set)
{
    // A QSet has no fixed order, so sorting makes the text comparable: "b" and "a" give "{a,b}",
    // an empty set "{}".
    QStringList list(set.begin(), set.end());
    list.sort();
    return QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString nodeName(const FileNodePtr &node)
{
    return node ? node->name() : QStringLiteral("null");
}

} // namespace

QString describePane(const PaneState &pane)
{
    if (const auto *p = std::get_if<PaneNeedsSetup>(&pane))
        return QStringLiteral("needsSetup(%1)").arg(p->provider ? p->provider->remoteID() : QStringLiteral("null"));
    // Four significant digits, without trailing zeros: 0.15284 becomes "0.1528" and 0 becomes "0".
    if (const auto *p = std::get_if<PaneLoadingCache>(&pane))
        return QStringLiteral("loadingCache(%1)").arg(QString::number(p->progress, 'g', 4));
    if (const auto *p = std::get_if<PaneScanning>(&pane))
        return QStringLiteral("scanning(%1 items, %2)")
            .arg(p->progress.itemsScanned())
            .arg(p->liveTree ? QStringLiteral("tree") : QStringLiteral("no tree"));
    if (const auto *p = std::get_if<PaneDone>(&pane))
        return QStringLiteral("done(%1, %2)").arg(nodeName(p->root), p->cacheDate ? QStringLiteral("dated")
                                                                                  : QStringLiteral("undated"));
    if (const auto *p = std::get_if<PaneError>(&pane))
        return QStringLiteral("error(%1)").arg(p->info.message);
    if (std::holds_alternative<PaneIdle>(pane))
        return QStringLiteral("idle");
    // Reached by whatever the tests above did not match, so a new kind of pane needs its own
    // branch or it is reported under this name.
    return QStringLiteral("checkingConfig");
}

NotifyRecorder::NotifyRecorder(ScannerViewModelInterface *vm) : m_vm(vm)
{
    const QMetaObject *meta = vm->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal())
            continue;
        // Owned by the recorder, and deleted with it. Properties that share one signal still get a
        // probe each, so one emission yields an event for each of them.
        auto *probe = new NotifyProbe(this, property.name());
        // The signal is known only at run time, so the connection is made between QMetaMethods,
        // and the slot has to be looked up by its signature.
        const int slot = probe->metaObject()->indexOfSlot("fired()");
        QObject::connect(vm, property.notifySignal(), probe, probe->metaObject()->method(slot));
    }
}

QStringList NotifyRecorder::of(std::initializer_list<const char *> properties) const
{
    QStringList out;
    for (const QString &event : m_events) {
        // Cuts at the first equals sign, so a value may contain more of them: "state=error(a=b)"
        // still belongs to "state".
        const QString name = event.section(QLatin1Char('='), 0, 0);
        if (std::any_of(properties.begin(), properties.end(),
                        [&](const char *p) { return name == QLatin1String(p); }))
            out.append(event);
    }
    return out;
}

void NotifyRecorder::clear()
{
    m_events.clear();
    m_panes.clear();
}

void NotifyRecorder::record(const char *property)
{
    const QString name = QString::fromLatin1(property);
    QString value;
    if (name == u"state") {
        value = describePane(m_vm->state());
        // Keeps the pane itself beside its text, so that panes() can show details the description
        // leaves out.
        m_panes.push_back(m_vm->state());
    } else if (name == u"selectedNode") {
        value = nodeName(m_vm->selectedNode());
    } else if (name == u"activeProvider") {
        value = m_vm->activeProvider() ? m_vm->activeProvider()->remoteID() : QStringLiteral("null");
    } else if (name == u"remoteIDsLoading") {
        value = sorted(m_vm->remoteIDsLoading());
    } else if (name == u"configuredRemoteNames") {
        value = sorted(m_vm->configuredRemoteNames());
    } else if (name == u"backendTypesPresentInRclone") {
        value = sorted(m_vm->backendTypesPresentInRclone());
    } else if (name == u"providers") {
        QStringList ids;
        for (const ProviderPtr &p : m_vm->providers())
            ids.append(p->remoteID());
        value = ids.join(QLatin1Char(','));
    } else if (name == u"pendingLocalDiskPickerRemoteID") {
        value = m_vm->pendingLocalDiskPickerRemoteID().value_or(QStringLiteral("null"));
    } else {
        // Other properties are read generically by name. A bool gives "true" or "false", and a
        // type with no conversion to text gives "?", which still marks that the signal fired.
        const QMetaObject *meta = m_vm->metaObject();
        const QVariant v = meta->property(meta->indexOfProperty(property)).read(m_vm);
        value = v.canConvert<QString>() ? v.toString() : QStringLiteral("?");
    }
    m_events.append(name + QLatin1Char('=') + value);
}

} // namespace mt::test
