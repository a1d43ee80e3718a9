#pragma once

#include <chrono>
#include <functional>

namespace vrbolan {

// How a run waits between tries. The real waits watch the stop in slices of
// 100 ms, so a pause or a close ends them at once; tests put in a waiter
// that does not spend the seconds.
class RetryWaiter {
  public:
    virtual ~RetryWaiter() = default;
    // Waits `duration`, telling `secondsLeft` the whole seconds still to go
    // (rounded up) whenever they change. False when `stopped` turned true
    // before the time was up.
    virtual bool Wait(std::chrono::milliseconds duration, const std::function<bool()>& stopped,
                      const std::function<void(int)>& secondsLeft) = 0;
};

// The real waits, on the steady clock.
RetryWaiter& SteadyRetryWaiter();

}  // namespace vrbolan
