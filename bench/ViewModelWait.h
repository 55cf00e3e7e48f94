// Runs the event loop until a condition on the view model holds, checked after
// each change of its pane state or of the accounts loading.
//
//   mt::bench::waitFor(vm, [&] { return std::holds_alternative<mt::PaneDone>(vm.state()); });
#pragma once

#include "viewmodel/ScannerViewModel.h"

#include <QEventLoop>

#include <functional>

namespace mt::bench {

inline void waitFor(mt::ScannerViewModel &vm, const std::function<bool()> &done)
{
    if (done())
        return;
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&vm, &mt::ScannerViewModelInterface::stateChanged, &loop, check);
    QObject::connect(&vm, &mt::ScannerViewModelInterface::remoteIDsLoadingChanged, &loop, check);
    loop.exec();
}

} // namespace mt::bench
