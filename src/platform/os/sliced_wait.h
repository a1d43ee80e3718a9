#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/errors.h"

namespace vrbolan {

// Waits are cut into slices so that a cancel flag is seen within one slice
// even where nothing can wake the wait itself (a connect in progress).
inline constexpr std::chrono::milliseconds kWaitSlice{100};

// Calls `poll(sliceMs)` until it reports readiness (> 0) or `timeout` has
// passed (false). A set `cancel` throws NetworkError.
template <class Poll>
bool SlicedWait(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel, Poll poll) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (poll(static_cast<int>(std::min(left, kWaitSlice).count())) > 0) {
            return true;
        }
    }
}

}  // namespace vrbolan
