#pragma once

#include <chrono>
#include <exception>
#include <optional>

namespace vrbolan {

// When a run tries again after a failed try, and when it gives up. Waits
// grow 1, 2, 4, 8, 16, 30, 30, ... seconds; a try that brought new bytes
// starts the count afresh; ten tries in a row without a new byte end the run.
class RetrySchedule {
  public:
    static constexpr int kMaxTriesWithoutProgress = 10;
    static constexpr std::chrono::seconds kLongestWait{30};
    static constexpr std::chrono::seconds kLongestRequestedWait{300};

    // A try failed in a way that waiting may cure. `progressed`: it brought
    // new bytes; `requested`: the server's Retry-After, which replaces the
    // schedule's wait up to five minutes. The wait before the next try, or
    // nothing when the run should give up.
    std::optional<std::chrono::seconds> AfterFailure(bool progressed,
                                                     std::optional<std::chrono::seconds> requested);

    // The number of the next try in this run, the first one being 1.
    int NextTry() const { return failures_ + 1; }

  private:
    int failures_ = 0;         // in the whole run
    int withoutProgress_ = 0;  // in a row
};

// True for the failures that waiting may cure: a lost or silent connection,
// and the statuses a busy or restarting server answers (408, 429, 500, 502,
// 503, 504). Any other status, a broken answer, a URL refused, or a file that
// cannot be written fails the same way every time.
bool CuredByWaiting(const std::exception& error);

}  // namespace vrbolan
