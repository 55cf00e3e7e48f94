// Lets a coroutine run to its end without anyone awaiting it. QCoro tasks start
// at once and keep running when their handle is dropped, but an exception they
// throw would then vanish: detach() awaits the task in a small holder that logs
// such an exception (with `what` naming the work) instead.
//
//   void Sidebar::refreshClicked() { mt::detach(m_vm->refreshProviders(), "refresh"); }
//
// Main thread or worker: the holder resumes wherever the task ends.
#pragma once

#include <qcoro/qcorotask.h>

namespace mt {

void detach(QCoro::Task<> task, const char *what);

} // namespace mt
