#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "transfer/run/retry_wait.h"

namespace vrbolan::testing {

// Waits between tries without spending the time: it records each wait and
// ends it at once, unless the run was stopped.
class RecordingWaiter : public RetryWaiter {
  public:
    bool Wait(std::chrono::milliseconds duration, const std::function<bool()>& stopped,
              const std::function<void(int)>& secondsLeft) override {
        {
            std::lock_guard lock(mutex_);
            waits_.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration));
        }
        secondsLeft(static_cast<int>(std::chrono::ceil<std::chrono::seconds>(duration).count()));
        return !stopped();
    }

    std::vector<std::chrono::seconds> Waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::seconds> waits_;
};

}  // namespace vrbolan::testing
