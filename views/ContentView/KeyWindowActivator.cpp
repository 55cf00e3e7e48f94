/*
 * Raises and activates a widget's window once, as soon as that window is visible. update asks the
 * probe and, while the answer is no, queues itself again up to a limit.
 */
#include "ContentView/KeyWindowActivator.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace mt {

KeyWindowActivator::KeyWindowActivator(QWidget *view, QObject *parent)
    : KeyWindowActivator(
          [v = QPointer<QWidget>(view)] {
              if (!v)
                  return false;
              // The handle is null until the native window has been created.
              const QWindow *w = v->window()->windowHandle();
              return w && w->isVisible();
          },
          [v = QPointer<QWidget>(view)] {
              if (!v)
                  return;
              QWidget *top = v->window();
              top->raise();
              top->activateWindow();
          },
          parent)
{
}

KeyWindowActivator::KeyWindowActivator(Probe windowReady, Promote promote, QObject *parent)
    : QObject(parent), ready_(std::move(windowReady)), promote_(std::move(promote))
{
}

void KeyWindowActivator::update()
{
    if (didPromote_)
        return;
    if (ready_()) {
        // Set before the call, so an update() caused by the activation itself returns early.
        didPromote_ = true;
        promote_();
        return;
    }
    // Calls from outside count as well as queued ones. At the limit the queueing stops, though a
    // later call still probes.
    ++retryCount_;
    if (retryCount_ >= kMaxWindowlessCalls)
        return;
    QTimer::singleShot(0, this, &KeyWindowActivator::update);
}

} // namespace mt
