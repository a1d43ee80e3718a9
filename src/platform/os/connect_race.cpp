/*
 * Orders a host's addresses so that families alternate, and races connects over them, with all
 * socket work and time coming from the attempts object. The race is a single loop that either
 * starts the attempt that is due or waits for those under way, until one connects, all have failed
 * or the deadline passes.
 */
#include "platform/os/connect_race.h"

#include <algorithm>

namespace vrbolan {

// All families other than the first share the second queue. Families 6, 6, 4 give the order 0, 2,
// 1; an empty list gives an empty order.
std::vector<std::size_t> TakingTurns(const std::vector<int>& families) {
    std::vector<std::size_t> first, other;
    for (std::size_t i = 0; i < families.size(); ++i) {
        (families[i] == families.front() ? first : other).push_back(i);
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size()) {
            order.push_back(first[i]);
        }
        if (i < other.size()) {
            order.push_back(other[i]);
        }
    }
    return order;
}

RaceResult RaceConnects(ConnectAttempts& attempts, std::size_t count,
                        ConnectAttempts::Clock::time_point deadline,
                        std::chrono::milliseconds delay) {
    using Clock = ConnectAttempts::Clock;
    Clock::time_point nextAt = attempts.Now();  // when the next address is due
    std::size_t started = 0;
    std::size_t underWay = 0;
    for (;;) {
        const Clock::time_point now = attempts.Now();
        if (now >= deadline) {
            return {std::nullopt, underWay > 0 || started < count};
        }
        const bool more = started < count && underWay < kMostAttemptsAtOnce;
        if (more && now >= nextAt) {
            const std::size_t index = started++;
            switch (attempts.Start(index)) {
                case AttemptStart::kConnected:
                    return {index, false};
                case AttemptStart::kFailed:
                    break;  // the next one is due at once
                case AttemptStart::kUnderWay:
                    ++underWay;
                    nextAt = now + delay;
                    break;
            }
            continue;
        }
        if (underWay == 0 && started == count) {
            return {std::nullopt, false};
        }
        const Clock::time_point until = more ? std::min(nextAt, deadline) : deadline;
        // Rounded up, as 0.4 ms cut to 0 would make the loop spin.
        for (const auto& [index, connected] :
             attempts.Wait(std::chrono::ceil<std::chrono::milliseconds>(until - now))) {
            if (connected) {
                return {index, false};
            }
            --underWay;
            // The next address is due now, even if a newer attempt has delay left: with starts at
            // 0 and 250 ms, a failure at 300 starts the third at 300, not 500.
            nextAt = attempts.Now();
        }
    }
}

}  // namespace vrbolan
