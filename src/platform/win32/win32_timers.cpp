#include "platform/win32/win32_timers.h"

namespace vrbolan {

void Win32Timers::Arm(Timer& timer) {
    Disarm(timer);
    const UINT_PTR id = nextId_++;
    timers_[id] = &timer;
    SetTimer(window_, id, static_cast<UINT>(timer.Interval()), nullptr);
}

void Win32Timers::Disarm(Timer& timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second == &timer) {
            KillTimer(window_, it->first);
            timers_.erase(it);
            return;
        }
    }
}

void Win32Timers::OnTimerMessage(UINT_PTR id) {
    const auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->Tick();
    }
}

}  // namespace vrbolan
