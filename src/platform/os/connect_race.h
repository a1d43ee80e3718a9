#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vrbolan {

// Connecting to a host as browsers do: its addresses are tried in turn, the
// next one when the one before has not connected within a short delay, the
// earlier ones going on meanwhile; the first to connect wins. A host whose
// first address is silent (an IPv6 address without a working route) is then
// reached over its next one at once instead of after a time-out.

// How long an attempt has before the next address is tried beside it.
inline constexpr std::chrono::milliseconds kNextAttemptDelay{250};
// How many attempts may be under way at once (what one wait of Winsock watches).
inline constexpr std::size_t kMostAttemptsAtOnce = 64;

// The order to try a host's addresses in, given the family of each in the
// resolver's order: that order, with the families taking turns, starting
// with the family of the first address. Indexes into `families`.
std::vector<std::size_t> TakingTurns(const std::vector<int>& families);

// What is known of an attempt right after it started.
enum class AttemptStart { kUnderWay, kConnected, kFailed };

// The attempts of one connect, carried out by the platform's sockets, or
// by a test on a virtual clock.
class ConnectAttempts {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~ConnectAttempts() = default;

    virtual Clock::time_point Now() const = 0;
    // Starts attempt `index`, in the race's order.
    virtual AttemptStart Start(std::size_t index) = 0;
    // Waits at most `wait` for the attempts under way; those that ended
    // meanwhile, each with whether it connected. Throws when stopped.
    virtual std::vector<std::pair<std::size_t, bool>> Wait(std::chrono::milliseconds wait) = 0;
};

struct RaceResult {
    std::optional<std::size_t> winner;  // the attempt that connected
    bool timedOut = false;              // else every attempt failed
};

// Races `count` attempts until `deadline` for the whole of them: attempt
// i+1 starts when attempt i has not connected after `delay`, or at once when
// it failed; the deadline ends those still under way.
RaceResult RaceConnects(ConnectAttempts& attempts, std::size_t count,
                        ConnectAttempts::Clock::time_point deadline,
                        std::chrono::milliseconds delay = kNextAttemptDelay);

}  // namespace vrbolan
