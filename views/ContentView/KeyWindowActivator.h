// Brings the window to the front and gives it the keyboard once, as soon as
// the window exists on screen. Asked again after every update of the window;
// while the window is not there yet it retries on later turns of the event
// loop, at most 30 window-less attempts in all (the updates' own attempts
// included), then gives up. Window managers may refuse the request; it is
// made once and not repeated.
//
//   auto *activator = new mt::KeyWindowActivator(mainWindow, mainWindow);
//   activator->update();   // after showing, and on later updates
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace mt {

class KeyWindowActivator : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxWindowlessCalls = 30;

    // Whether the window can be promoted now, and what promoting it does.
    using Probe = std::function<bool()>;
    using Promote = std::function<void()>;

    // For a widget: ready once its top-level window is shown by the window
    // system; promotion raises and activates it.
    KeyWindowActivator(QWidget *view, QObject *parent);
    KeyWindowActivator(Probe windowReady, Promote promote, QObject *parent);

    void update();

    bool didPromote() const { return didPromote_; }
    int retryCount() const { return retryCount_; }

private:
    Probe ready_;
    Promote promote_;
    bool didPromote_ = false;
    int retryCount_ = 0;
};

} // namespace mt
