/*
 * Timer passes its on and off changes to a service, which calls Tick back; VirtualTimers is such a
 * service on a manual clock. Each armed timer has one entry with its next due time, and Advance
 * runs the earliest until none is due.
 */
#include "platform/toolkit/timer.h"

#include <algorithm>

namespace vrbolan {

void Timer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        service_.Arm(*this);
    } else {
        service_.Disarm(*this);
    }
}

void Timer::Tick() {
    if (!enabled_ || !OnTimer) {
        return;
    }
    if (barrier_) {
        barrier_(OnTimer);
    } else {
        OnTimer();
    }
}

void VirtualTimers::Arm(Timer& timer) {
    // Dropping the old entry restarts the interval and prevents double ticks.
    Disarm(timer);
    armed_.push_back({&timer, now_ + timer.Interval()});
}

void VirtualTimers::Disarm(Timer& timer) {
    armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                                [&](const Entry& e) { return e.timer == &timer; }),
                 armed_.end());
}

void VirtualTimers::Advance(std::int64_t ms) {
    const std::int64_t end = now_ + ms;
    for (;;) {
        const auto next =
            std::min_element(armed_.begin(), armed_.end(),
                             [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (next == armed_.end() || next->due > end) {
            break;
        }
        // Set before the tick, so a timer armed by the handler counts from this moment.
        now_ = next->due;
        Timer* timer = next->timer;
        // Rescheduled before Tick, which may invalidate `next`. At least 1 ms is added, so an
        // interval of 0 cannot loop forever.
        next->due += std::max(1, timer->Interval());
        timer->Tick();  // may disarm or re-arm any timer
    }
    now_ = end;
}

}  // namespace vrbolan
