#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace vrbolan {

// When the bytes of one connection's present request came, as seen at each
// look (a tick of the caller's clock: steady in the program, virtual in
// tests), and the rates they show.
//
// Servers that limit each connection's rate rarely send its bytes evenly:
// many send a period's worth at once at the start of each period (half a
// second or a second), the first at once when the request comes. A rate
// from a connection's first byte over less than a period sees that opening
// as its rate. The steady rate here is read between the ends of two bursts
// after the opening, so that it covers whole periods of them; bytes that
// come evenly are read the same way, every look being the end of a burst.
class ArrivalHistory {
  public:
    using Time = std::chrono::steady_clock::time_point;
    using Ms = std::chrono::milliseconds;

    // A time without bytes at least this long, while a request runs, is the
    // server's (or the line's) silence between two bursts.
    static constexpr Ms kSilence{100};

    // A look: the request sent at `asked` has brought `bytes` so far. A
    // request sent at another time is a new one: the last one is forgotten.
    void Record(Time now, Time asked, std::int64_t bytes);

    // The look that first saw a byte of the present request.
    std::optional<Time> FirstByte() const { return firstByte_; }
    std::int64_t Bytes() const { return points_.empty() ? 0 : points_.back().bytes; }
    // What had come by `at`, as the looks saw it.
    std::int64_t BytesAt(Time at) const;
    // Whether the looks kept reach back to `at`: older ones are forgotten,
    // and what had come by then is no longer known.
    bool Reaches(Time at) const { return !points_.empty() && points_.front().at <= at; }

    // How often the bytes stopped for a silence after `since` (the one
    // going on counts too).
    int SilencesSince(Time now, Time since) const;

    struct Burst {
        std::int64_t bytes = 0;
        Ms endAge{0};  // when it ended, after the first byte
    };
    // The request's first bytes, when they came as one burst that ended
    // within `within` of the first byte and that a silence followed.
    std::optional<Burst> Opening(Time now, Ms within) const;

    struct Reading {
        double rate = 0.0;   // bytes per second
        bool paced = false;  // a silence came within it
    };
    // The rate between the end of the last burst and the latest end of one
    // after `since` at least `window` before it.
    std::optional<Reading> Steady(Time now, Time since, Ms window) const;

  private:
    struct Point {
        Time at;
        std::int64_t bytes;  // by then, in all
    };
    std::chrono::steady_clock::duration GapAfter(std::size_t i, Time now) const;

    std::deque<Point> points_;  // the looks at which more had come
    Time asked_{};
    std::optional<Time> firstByte_;
};

}  // namespace vrbolan
