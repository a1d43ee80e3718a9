#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vrbolan {

// Decides how many connections one download uses: it starts with one and
// adds more while the total rate rises clearly, drops the ones added last
// when they did not help, and tries again only now and then. A server that
// refuses a connection lowers the number for the rest of the run.
//
// It adds one at a time, so that a line one connection fills costs a single
// try. Once the last ones added each brought nearly a whole connection's
// share, the server plainly limits every connection on its own, and the next
// step doubles the count: each measure takes half a second or more, and one
// at a time would reach eight only when a fast download is nearly over.
// Pure: the caller gives the time (steady in the program, virtual in tests).
class ConnectionController {
  public:
    using Time = std::chrono::steady_clock::time_point;
    using Ms = std::chrono::milliseconds;

    struct Tuning {
        int cap = 8;
        double gain = 1.10;  // the rise that keeps the connections added last
        // The share of one connection's rate that each of those must have
        // brought for the next step to double the count.
        double fullShare = 0.75;
        // After a connection's first byte, how long its start-up is left out
        // of the measure, and how long the measure then lasts.
        Ms settle{20};
        Ms longestSettle{1000};
        // Servers that limit a connection's rate often send its bytes in a
        // burst per half second or second. A measure lasts at least `window`
        // and at least the longest gap between a connection's pieces (one
        // whole period of its bursts, so that each counts once), but no
        // longer than `longestWindow`.
        Ms window{500};
        Ms longestWindow{2500};
        Ms probeEvery{20000};   // how often to try again after adding stopped helping
        Ms waitForStart{5000};  // a new connection that brings nothing by then is not counted
        // Going wide pays only for a download that would still take longer
        // than this, and has at least this much left; once wide, one more
        // connection pays while the rest takes longer than `minTimeToAdd`
        // (its measure is over well before the end).
        Ms minRemainingTime{2000};
        Ms minTimeToAdd{1000};
        std::int64_t minRemainingBytes = 2 << 20;
    };

    ConnectionController(Time start, Tuning tuning);
    explicit ConnectionController(Time start) : ConnectionController(start, Tuning{}) {}

    // What is known of the download at a tick.
    struct Sample {
        std::int64_t onDisk = 0;     // bytes written so far
        std::int64_t remaining = 0;  // bytes still to fetch
        int running = 1;             // connections fetching now
        // The longest time any connection went without bytes between two
        // of its pieces, lately.
        Ms longestGap{0};
        // Every connection with a part to fetch has asked and brought
        // nothing for `kStalledAfter`.
        bool stalled = false;
    };

    // How many connections to add (above zero) or to drop of the ones added
    // last (below zero); zero holds. Of a few added together, only as many
    // are kept as the rise in the rate pays for.
    int Tick(Time now, const Sample& sample);
    // The connections added last have all brought their first byte, the
    // slowest `latency` after it asked. Their start-up on the line (a new
    // TCP connection's slow start) is left out of the measure for twice
    // that, at least `settle`.
    void FirstByte(Time now, std::chrono::steady_clock::duration latency);
    // A connection was refused or failed; `running` are the ones left. The
    // server is not asked for more than that again, nor before `retryAfter`.
    void Refused(Time now, std::optional<std::chrono::seconds> retryAfter, int running);
    // Of the connections the last step asked for, only `count` could be made.
    void Made(Time now, int count);
    int Cap() const { return cap_; }

  private:
    enum class Phase { kAwaitFirstByte, kSettle, kMeasure, kIdle };

    int AfterMeasure(Time now, double rate, const Sample& sample);
    int TryAdd(Time now, double rate, std::int64_t remaining, int running);
    void Rest(Time now);

    Tuning tuning_;
    int cap_;
    Phase phase_ = Phase::kSettle;
    Time phaseSince_;                                // when the phase began
    Time probeAt_{};                                 // when an idle controller tries again
    std::chrono::steady_clock::duration settleFor_;  // the start-up left out now
    std::int64_t markBytes_ = 0;                     // bytes on disk when the measure began
    std::optional<double> baseline_;                 // the rate before the last ones were added
    bool comparing_ = false;                         // the measure tells whether they help
    int before_ = 1;                                 // how many ran before them
    int added_ = 0;                                  // how many were added last
    int step_ = 1;                                   // how many the next step adds
    Time holdUntil_{};                               // no connection added before
};

// A connection that brought nothing for this long has stalled.
inline constexpr std::chrono::milliseconds kStalledAfter{2000};

// Whether an idle connection should take over the rest of a running one's
// part near the end: that one has stalled, or crawls at less than half the
// rate the idle one had, with more than a second of work left at its pace.
bool ShouldTakeOver(std::int64_t remaining, double itsRate, std::chrono::milliseconds itsSilence,
                    double takerRate);

}  // namespace vrbolan
