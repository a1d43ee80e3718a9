/*
 * Counts a run's failures to choose the wait before its next try, and sorts errors by type and
 * status into curable and not.
 */
#include "transfer/rules/retry_schedule.h"

#include <algorithm>

#include "platform/errors.h"

namespace vrbolan {

std::optional<std::chrono::seconds> RetrySchedule::AfterFailure(
    bool progressed, std::optional<std::chrono::seconds> requested) {
    ++failures_;
    withoutProgress_ = progressed ? 0 : withoutProgress_ + 1;
    // Comes before the requested wait, so a Retry-After cannot prolong a run past its tenth
    // fruitless try.
    if (withoutProgress_ >= kMaxTriesWithoutProgress) {
        return std::nullopt;
    }
    if (requested) {
        return std::clamp(*requested, std::chrono::seconds(0), kLongestRequestedWait);
    }
    // The sixth failure without progress gives 5 doublings, 32 s, cut to 30; after progress the
    // count is 0 and the wait 1 s.
    const int doublings = std::min(std::max(withoutProgress_, 1) - 1, 5);
    return std::min(std::chrono::seconds(1LL << doublings), kLongestWait);
}

bool CuredByWaiting(const std::exception& error) {
    if (const auto* status = dynamic_cast<const ProtocolError*>(&error)) {
        switch (status->Status()) {
            case 408:
            case 429:
            case 500:
            case 502:
            case 503:
            case 504:
                return true;
            default:
                return false;
        }
    }
    return dynamic_cast<const NetworkError*>(&error) != nullptr &&
           dynamic_cast<const BadResponseError*>(&error) == nullptr &&
           dynamic_cast<const TlsError*>(&error) == nullptr;
}

}  // namespace vrbolan
