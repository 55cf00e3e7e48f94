// Runs an update until it has run once without being asked for again from
// inside itself. For a view's sync() that can publish into the view model,
// whose change notification then calls sync() again: the nested call only
// marks the outer one to run once more, so updates never nest.
//
//   void Detail::sync() { settle_.run([this] { showState(); }); }
#pragma once

#include <utility>

namespace mt {

class SettleLoop {
public:
    template <typename Step>
    void run(Step &&step)
    {
        if (running_) {
            again_ = true;
            return;
        }
        running_ = true;
        do {
            again_ = false;
            step();
        } while (again_);
        running_ = false;
    }

private:
    bool running_ = false;
    bool again_ = false;
};

} // namespace mt
