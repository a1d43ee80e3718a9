#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace vrbolan {

// The rate of one stream of bytes over its last `span` of time, on a clock
// the caller gives (steady in the program, virtual in tests).
class RateWindow {
  public:
    using Time = std::chrono::steady_clock::time_point;

    explicit RateWindow(std::chrono::milliseconds span = std::chrono::milliseconds(2000))
        : span_(span) {}

    // The connection asks for bytes from now on (its silence counts from here).
    void Start(Time now);
    Time StartedAt() const { return startedAt_; }
    void Add(Time now, std::int64_t bytes);
    // Bytes per second over the span (over the time since the first byte
    // while that is shorter); 0 before anything came.
    double Rate(Time now) const;
    // How long nothing has come; zero before the first byte.
    std::chrono::milliseconds Silence(Time now) const;
    // The pauses between two arrivals of bytes over the span since it last
    // asked, the wait for the first and the silence going on not counted:
    // the longest, and the middle one (how far apart its bytes usually come).
    struct Pausing {
        std::chrono::milliseconds longest{0};
        std::chrono::microseconds usual{0};
    };
    Pausing Pauses(Time now) const;
    // What the connection brought since it last asked, and in all.
    std::int64_t Bytes() const { return bytes_; }
    std::int64_t Total() const { return total_; }

  private:
    struct Sample {
        Time at;
        std::int64_t bytes;
    };
    std::chrono::milliseconds span_;
    std::deque<Sample> samples_;
    Time startedAt_{};
    std::int64_t bytes_ = 0;
    std::int64_t total_ = 0;
};

}  // namespace vrbolan
