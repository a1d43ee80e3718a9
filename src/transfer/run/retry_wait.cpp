#include "transfer/run/retry_wait.h"

#include <algorithm>
#include <thread>

#include "platform/os/sliced_wait.h"

namespace vrbolan {
namespace {

class SteadyWaiter : public RetryWaiter {
  public:
    bool Wait(std::chrono::milliseconds duration, const std::function<bool()>& stopped,
              const std::function<void(int)>& secondsLeft) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + duration;
        int shown = -1;
        for (;;) {
            if (stopped()) {
                return false;
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return true;
            }
            const int seconds =
                static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
            if (seconds != shown) {
                shown = seconds;
                secondsLeft(seconds);
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kWaitSlice));
        }
    }
};

}  // namespace

RetryWaiter& SteadyRetryWaiter() {
    static SteadyWaiter waiter;
    return waiter;
}

}  // namespace vrbolan
