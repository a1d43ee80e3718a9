#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "transfer/rules/arrival_history.h"
#include "transfer/rules/range_plan.h"
#include "transfer/rules/rate_window.h"

namespace vrbolan {

// The most connections one download uses against its server: as many as
// the common tools of the field open at most.
inline constexpr int kMostConnections = 16;

// Decides how many connections one download uses, from what each connection
// brings on its own: a server that limits every connection shows as equal,
// flat rates per connection whose sum grows with the count; a full line as
// the sum staying put while each share shrinks.
//
// It starts with one; a download that the first connection's start shows
// long gets three more at once, which are judged by themselves: ones that
// share what one brought alone, evenly, share a line one fills, and the
// three go again (they come back where the first one, alone again, falls
// silent twice between its server's bursts). A connection whose bytes come
// in bursts with silence between them leaves the line idle most of the
// time: what the line carried in its opening burst (over the tick it came
// in), over that connection's rate, is how many the line carries side by
// side, and that many are opened at once, up to eight. Before that rate is
// read over whole periods, what the openings brought over their ages
// bounds it from above: the widest step goes once the line carries half of
// it by that bound (the verdict trims back what did not pay). Bytes that
// come evenly tell nothing of the line: one more is tried, and once the
// ones added last each brought a whole share, the count goes to eight.
// Beyond eight it doubles, up to sixteen, once eight each brought a whole
// share and no answer was refused; never beyond what the parts still to
// fetch have room for.
//
// New connections that brought, by the age at which the first one's opening
// burst had ended (or by `lookAge` where it had none), nearly what that one
// brought alone were plainly carried by the line: the next step need not
// wait. Otherwise the ones added last are judged by their steady rates
// (after their openings, over whole periods of their bursts) and the others
// by theirs since the step, against one connection's own; where that is not
// known yet, against the most one brings, unless the ones from before the
// step bring less than they did (they share a full line). A step that did
// not pay in full keeps as many as carry the total it measured at one
// connection's own rate (where that is not known, at the middle one of
// theirs), and one more is tried again after 2, 4, then 8 s.
// A refusal or reset lowers the count for the run (to eight at most); a
// step above eight that made the total slower ends the widening there.
// Pure: the caller gives the time (steady in the program, virtual in tests).
class ConnectionController {
  public:
    using Time = std::chrono::steady_clock::time_point;
    using Ms = std::chrono::milliseconds;

    struct Tuning {
        int cap = kMostConnections;
        int plainCap = 8;  // the most until that many each brought a whole share
        // The share of one connection's own rate that each must bring for
        // a step to count as paid in full.
        double fullShare = 0.75;
        // After the first byte of the ones added last, how long their
        // start-up on the line is left out of the measure.
        Ms settle{20};
        Ms longestSettle{1000};
        Ms window{250};         // the shortest span a steady rate is read over
        Ms longestJudge{3000};  // a step is judged by then with what is known
        Ms openingWithin{250};  // an opening burst ends this soon after the first byte
        // The ones added later are compared with the first connection this
        // long after its opening burst ended, or at `lookAge` where its bytes
        // came without a burst.
        Ms afterOpening{40};
        Ms lookAge{120};
        Ms tick{20};            // how often the caller asks
        Ms firstRest{2000};     // after a step that did not pay; doubles each time
        Ms longestRest{8000};   // up to this
        Ms waitForStart{5000};  // a step is judged by the ones of it that brought bytes by then
        // Going wide pays only for a download that would still take longer
        // than this, and has at least this much left; once wide, one more
        // connection pays while the rest takes longer than `minTimeToAdd`
        // and a part to fetch has room for it: a part is shared in halves
        // of no less than `smallestPart`.
        Ms minRemainingTime{2000};
        // A first connection that would still take longer than this at what
        // it brought by `earlyAge` gets `earlyHelpers` more at once, before
        // anything tells whether they pay: servers that pace each connection
        // leave the line idle between one connection's bursts (and between
        // two's or three's: nginx sleeps after each write for as long as
        // its rate takes to send it, whatever the line did with it), and a
        // line that one connection fills shows as all of them sharing what
        // one brought.
        Ms earlyAge{80};
        Ms earlyWhenLonger{4000};
        int earlyHelpers = 3;
        // Ones that share what one brought are judged to fill the line no
        // sooner than this after they came: opening bursts of a second's
        // worth that a line stretches look the same until then.
        Ms earlyJudge{1200};
        Ms minTimeToAdd{500};
        std::int64_t minRemainingBytes = 2 << 20;
        std::int64_t smallestPart = RangePlan::kSmallestPart;
    };

    ConnectionController(Time start, Tuning tuning);
    explicit ConnectionController(Time start) : ConnectionController(start, Tuning{}) {}

    // A connection fetching a part at a tick. A connection added later has
    // a higher id than every one before it.
    struct Flow {
        int id = 0;
        Time asked{};            // when its present request was sent
        std::int64_t bytes = 0;  // what that request brought so far
        std::int64_t left = 0;   // what its part has still to fetch
        std::int64_t total = 0;  // what it brought over all its requests
    };
    // A connection's flow as its rate window saw it, with `left` of its part.
    static Flow FlowOf(int id, const RateWindow& rate, std::int64_t left) {
        return {id, rate.StartedAt(), rate.Bytes(), left, rate.Total()};
    }

    // What is known of the download at a tick.
    struct Sample {
        std::int64_t onDisk = 0;     // bytes written so far
        std::int64_t remaining = 0;  // bytes still to fetch
        int running = 1;             // connections now, fetching or not
        // Every connection with a part to fetch has asked and brought
        // nothing for `kStalledAfter`.
        bool stalled = false;
        std::vector<Flow> flows;  // the connections with a part to fetch
    };

    // How many connections to add (above zero) or to drop of the ones added
    // last (below zero); zero holds.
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
    enum class Phase { kWatch, kAwaitStart, kJudge };

    struct Estimate {
        double rate = 0.0;    // of one connection
        bool steady = false;  // read over whole periods, or only an upper bound
    };

    void Observe(Time now, const Sample& sample);
    std::optional<Estimate> PerConnection(Time now) const;
    int Widen(Time now, const Sample& sample);
    int AddEarly(Time now, const Sample& sample);
    int JudgeEarly(Time now, const Sample& sample);
    int EarlyAgain(Time now, const Sample& sample);
    void NoteFirstLook(Time now, int running);
    bool LongAt(const Sample& sample, double rate, Ms span) const;
    int Shares(const Sample& sample) const;
    double Peak(Time now) const;
    int Step(Time now, const Sample& sample, int target);
    int Judge(Time now, const Sample& sample);
    struct Look {
        std::chrono::steady_clock::duration age{};
        std::int64_t bytes = 0;
    };
    // A connection's bytes over all its requests, as one request's would
    // be: a step is judged long after it, when parts have ended and new
    // requests begun. Kept while it is between two parts.
    struct Whole {
        Time seen;  // with a part to fetch, last
        ArrivalHistory history;
    };
    std::optional<Look> FirstLook(Time now, const ArrivalHistory& first) const;
    bool StartedAlike(Time now) const;
    bool SharedOut(Time now) const;
    int Verdict(Time now, const Sample& sample);
    void Paid(Time now, double own, int running);
    void Missed(Time now);
    void Rest(Time now, std::chrono::steady_clock::duration wait);

    Tuning tuning_;
    int cap_;
    Phase phase_ = Phase::kWatch;
    std::map<int, ArrivalHistory> flows_;  // by connection, the ones fetching
    std::map<int, Whole> wholes_;          // the same over all their requests
    std::optional<Look> firstLook_;        // the first connection's, alone
    std::optional<double> ownRate_;        // one connection's own rate where the line is not full
    bool ownJudged_ = false;               // read in a step's verdict, not from the first one alone
    bool pacedAlone_ = false;              // the first one alone brought its bytes in bursts
    std::optional<Time> aloneSince_;       // one connection since
    bool paidInFull_ = false;              // the last step brought whole shares
    bool missed_ = false;                  // a step did not pay: one more at a time from now on
    bool wide_ = false;                    // plainCap connections each brought a whole share
    bool earlyTried_ = false;              // the early connections were added once
    int earlyNewest_ = 0;                  // the highest id they may have
    // What the first one brought alone by the time the early ones were
    // added, while they are not judged yet.
    std::optional<double> earlyAlone_;
    // What the early ones brought together where they were dropped as
    // sharing a line one fills, while they may come back.
    std::optional<double> earlyDropped_;
    Time earlyAt_{};
    std::chrono::steady_clock::duration restFor_;
    Time restUntil_{};  // no step before
    Time holdUntil_{};  // the server's wait after a refusal
    // The step being judged.
    Time stepAt_{};
    int stepFrom_ = 1;          // connections before it
    int newestBefore_ = 0;      // the highest id before it
    int droppable_ = 0;         // of the ones it added, how many still may be dropped
    double totalBefore_ = 0.0;  // what they all brought then; 0 when not known
    Time judgeFrom_{};          // when the start-up of its connections is over
    std::optional<std::pair<Time, std::int64_t>> mark_;  // the measure's start
    bool matched_ = false;  // its connections started as the first one did
    int newest_ = 0;        // the highest id seen
};

// A connection that brought nothing for this long has stalled.
inline constexpr std::chrono::milliseconds kStalledAfter{2000};

// A running connection's part and how its bytes come, as an idle one sees it.
struct RunningPart {
    std::int64_t remaining = 0;
    double rate = 0.0;
    std::chrono::milliseconds silence{0};       // since its last bytes
    std::chrono::milliseconds longestPause{0};  // between its bytes, lately
    std::chrono::microseconds usualPause{0};    // the middle one of those
    std::chrono::milliseconds age{0};           // since it asked
};

// Whether an idle connection should take over the rest of a running one's
// part near the end: that one has stalled; or waits between its server's
// bursts with no more than half a second's worth left at its pace; or, a
// second or more after it asked, crawls at less than half the rate the idle
// one had, with more than a second of work left at its pace. One that is
// still starting is not crawling: a new request would start no sooner.
bool ShouldTakeOver(const RunningPart& its, double takerRate);

}  // namespace vrbolan
