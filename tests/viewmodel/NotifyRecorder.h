// Turns the NOTIFY signals of a view model into a compact list of events, in
// the order they were emitted, so a test can assert exact sequences:
//
//   mt::test::NotifyRecorder events(&vm);
//   ... drive the view model ...
//   EXPECT_THAT(events.of({"state"}), ElementsAre("state=loadingCache(0)", "state=loadingCache(0.1)",
//                                                 "state=checkingConfig", "state=scanning(0 items, no tree)"));
//
// Each event is "<property>=<value at the time of the signal>": panes as
// their case and the values that tell them apart, nodes by name, providers by
// remote ID, sets sorted. Every published pane is also kept as it was.
#pragma once

#include "viewmodel/ScannerViewModelInterface.h"

#include <QObject>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace mt::test {

// "loadingCache(0.1528)", "scanning(12 items, tree)", "done(root name, dated)", ...
QString describePane(const PaneState &pane);

class NotifyRecorder : public QObject {
    Q_OBJECT

public:
    explicit NotifyRecorder(ScannerViewModelInterface *vm);

    QStringList all() const { return m_events; }
    // Only the events of these properties.
    QStringList of(std::initializer_list<const char *> properties) const;
    const std::vector<PaneState> &panes() const { return m_panes; }
    void clear();

    void record(const char *property);

private:
    ScannerViewModelInterface *m_vm;
    QStringList m_events;
    std::vector<PaneState> m_panes;
};

// One per property: the slot its NOTIFY signal is connected to.
class NotifyProbe : public QObject {
    Q_OBJECT

public:
    NotifyProbe(NotifyRecorder *recorder, const char *property)
        : QObject(recorder), m_recorder(recorder), m_property(property)
    {
    }

public Q_SLOTS:
    void fired() { m_recorder->record(m_property); }

private:
    NotifyRecorder *m_recorder;
    const char *m_property;
};

} // namespace mt::test
