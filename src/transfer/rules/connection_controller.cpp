#include "transfer/rules/connection_controller.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vrbolan {
namespace {

using Duration = std::chrono::steady_clock::duration;

// A step keeps as many connections as carry this much of the total that
// it measured, each at one connection's own rate.
constexpr double kFilled = 0.95;
// A total below this share of what the connections before a step brought
// is slower.
constexpr double kSlower = 0.9;
// Connections that bring less than this share of what they brought before
// a step share what the line carries with the ones it added.
constexpr double kShrunk = 2.0 / 3.0;
// A connection without a part this long has ended or waits for work: what
// it brought before is forgotten.
constexpr auto kForgetAfter = std::chrono::seconds(1);

double Seconds(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

ConnectionController::ConnectionController(Time start, Tuning tuning)
    : tuning_(tuning), cap_(tuning.cap), restFor_(tuning.firstRest), restUntil_(start) {}

int ConnectionController::Tick(Time now, const Sample& sample) {
    Observe(now, sample);
    if (sample.running > cap_ && droppable_ > 0) {
        const int drop = std::min(sample.running - cap_, droppable_);
        droppable_ -= drop;
        return -drop;
    }
    switch (phase_) {
        case Phase::kAwaitStart:
            if (now - stepAt_ >= tuning_.waitForStart) {
                // Not all of them started; the ones that did are judged.
                FirstByte(now, std::chrono::steady_clock::duration::zero());
            }
            return 0;
        case Phase::kJudge:
            return Judge(now, sample);
        case Phase::kWatch:
            if (earlyAlone_) {
                return JudgeEarly(now, sample);
            }
            if (const int again = EarlyAgain(now, sample); again > 0) {
                return again;
            }
            return Widen(now, sample);
    }
    return 0;
}

void ConnectionController::Observe(Time now, const Sample& sample) {
    std::erase_if(flows_, [&](const auto& entry) {
        return std::none_of(sample.flows.begin(), sample.flows.end(),
                            [&](const Flow& flow) { return flow.id == entry.first; });
    });
    std::erase_if(wholes_,
                  [&](const auto& entry) { return now - entry.second.seen > kForgetAfter; });
    for (const Flow& flow : sample.flows) {
        flows_[flow.id].Record(now, flow.asked, flow.bytes);
        Whole& whole = wholes_[flow.id];
        whole.seen = now;
        // One request that never ends: the totals only grow.
        whole.history.Record(now, Time{}, flow.total);
        newest_ = std::max(newest_, flow.id);
    }
    if (sample.running != 1) {
        aloneSince_.reset();
    } else if (!aloneSince_) {
        aloneSince_ = now;
    }
}

// One connection's rate: the mean of the steady rates known; before any is
// known, the mean of what each brought over its age, opening included (an
// upper bound), from the ones older than a measure; before any is, the
// least of those over the ones whose opening burst a silence followed.
std::optional<ConnectionController::Estimate> ConnectionController::PerConnection(Time now) const {
    std::vector<double> steady;
    std::vector<double> upper;
    std::optional<double> first;
    // Beside a connection that fell silent after its opening, one whose
    // bytes still come evenly may be in its own opening, which the line
    // stretches: its rate is not known yet.
    const bool opened = std::any_of(flows_.begin(), flows_.end(), [&](const auto& entry) {
        return entry.second.Opening(now, tuning_.openingWithin).has_value();
    });
    for (const auto& [id, history] : flows_) {
        const auto firstByte = history.FirstByte();
        if (!firstByte) {
            continue;
        }
        const auto age = now - *firstByte;
        const double overAge = static_cast<double>(history.Bytes()) / Seconds(age);
        const auto reading = history.Steady(now, *firstByte, tuning_.window);
        if (reading && (reading->paced || !opened)) {
            steady.push_back(reading->rate);
        } else if (age >= tuning_.window) {
            // Long past its opening, what it brought over its age is near enough.
            (age >= tuning_.longestJudge ? steady : upper).push_back(overAge);
        } else if (history.Opening(now, tuning_.openingWithin)) {
            first = std::min(first.value_or(overAge), overAge);
        }
    }
    const auto mean = [](const std::vector<double>& rates) {
        return std::accumulate(rates.begin(), rates.end(), 0.0) / static_cast<double>(rates.size());
    };
    if (!steady.empty()) {
        return Estimate{mean(steady), true};
    }
    if (!upper.empty()) {
        return Estimate{mean(upper), false};
    }
    if (first) {
        return Estimate{*first, false};
    }
    return std::nullopt;
}

int ConnectionController::Widen(Time now, const Sample& sample) {
    const int running = sample.running;
    if (running >= cap_ || now < holdUntil_ || now < restUntil_) {
        return 0;
    }
    if (sample.stalled) {
        // Nothing to judge by; one more cannot slow the stalled ones down.
        // It fetches what is free and, once idle, takes over a stalled part.
        return Step(now, sample, running + 1);
    }
    if (const int early = AddEarly(now, sample); early > 0) {
        return early;
    }
    const auto estimate = PerConnection(now);
    if (!estimate || estimate->rate <= 0.0) {
        return 0;
    }
    const double total = estimate->rate * static_cast<double>(flows_.size());
    const Ms least = running > 1 && !missed_ ? tuning_.minTimeToAdd : tuning_.minRemainingTime;
    if (!LongAt(sample, total, least)) {
        return 0;
    }
    if (running == 1 && !ownJudged_ && flows_.size() == 1) {
        // Since it is alone again: not what it brought beside the ones dropped.
        const ArrivalHistory& alone = flows_.begin()->second;
        if (const auto reading = alone.Steady(
                now, std::max(alone.FirstByte().value_or(now), *aloneSince_), tuning_.window)) {
            ownRate_ = reading->rate;
            pacedAlone_ = pacedAlone_ || reading->paced;
        }
    }
    const int widest = std::min(wide_ ? cap_ : std::min(cap_, tuning_.plainCap), Shares(sample));
    // As many as the line was seen to carry at one connection's rate, or as
    // a step paid in full allows; after a step that missed, nothing.
    int seen = 0;
    if (!missed_) {
        seen = static_cast<int>(std::ceil(Peak(now) / ownRate_.value_or(estimate->rate) - 0.25));
        if (paidInFull_) {
            seen = std::max(seen, running < tuning_.plainCap ? tuning_.plainCap : 2 * running);
        }
    }
    int want = std::max(running + 1, seen);
    if (!estimate->steady) {
        // An upper bound only: wait until it allows the widest step, or
        // until the line was seen to carry half of it (the verdict trims
        // back what did not pay; waiting for all of it costs more).
        if (want < widest && 2 * seen < widest) {
            return 0;
        }
        want = widest;
    }
    const int target = std::min(want, widest);
    if (target <= running) {
        return 0;
    }
    return Step(now, sample, target);
}

// A few more connections for a long download as soon as the first one's
// start shows it long, before its opening burst has ended: not a step that
// is judged against one connection's own rate, which is not known yet.
int ConnectionController::AddEarly(Time now, const Sample& sample) {
    if (earlyTried_ || newest_ != 0 || sample.running != 1 || flows_.size() != 1 ||
        Shares(sample) < 2) {
        return 0;
    }
    const ArrivalHistory& first = flows_.begin()->second;
    const auto firstByte = first.FirstByte();
    if (!firstByte || now - *firstByte < tuning_.earlyAge) {
        return 0;
    }
    // Since the look that saw its first bytes: how long those took is not
    // known. Asked again at each tick while it is the only one: a start
    // that shows the download short may stall a moment later (a loss after
    // the line's first burst), and the line stands idle meanwhile.
    const double alone =
        static_cast<double>(first.Bytes() - first.BytesAt(*firstByte)) / Seconds(now - *firstByte);
    if (!LongAt(sample, alone, tuning_.earlyWhenLonger)) {
        return 0;
    }
    earlyTried_ = true;
    const int count = std::min(tuning_.earlyHelpers, cap_ - 1);
    NoteFirstLook(now, sample.running);
    earlyAlone_ = alone;
    earlyAt_ = now;
    newestBefore_ = newest_;
    earlyNewest_ = newest_ + count;
    droppable_ = count;
    return count;
}

// Once they have read steady rates: ones that bring their bytes evenly and
// together no more than the first one alone share a line that one fills,
// and the ones added go; ones that each brought a whole share of it go
// wide as a step paid in full does; in between, as many stay as carry
// what they brought at the first one's rate alone.
// Connections that fall silent between bursts are held by their server,
// and the count is decided as it is after one connection alone.
int ConnectionController::JudgeEarly(Time now, const Sample& sample) {
    double sum = 0.0;
    bool paced = false;
    int read = 0;
    for (const auto& [id, history] : flows_) {
        const auto first = history.FirstByte();
        paced = paced || history.Opening(now, tuning_.openingWithin);
        if (const auto reading =
                first ? history.Steady(now, *first, tuning_.window) : std::nullopt) {
            sum += reading->rate;
            paced = paced || reading->paced;
            ++read;
        }
    }
    const double alone = *earlyAlone_;
    const bool long_ = now - earlyAt_ >= tuning_.earlyJudge;
    if (paced || (read < 2 && long_)) {
        earlyAlone_.reset();
        return 0;
    }
    if (read < 2) {
        return 0;
    }
    if (sum >= (1.0 + tuning_.fullShare * (read - 1)) * alone) {
        earlyAlone_.reset();
        Paid(now, sum / read, sample.running);
        return 0;
    }
    if (!long_) {
        return 0;  // an opening the line stretches looks the same until it ends
    }
    earlyAlone_.reset();
    const int keep = std::max(1, static_cast<int>(std::ceil(kFilled * sum / alone)));
    const int drop = std::max(0, sample.running - keep);
    if (drop == 0) {
        return 0;
    }
    Missed(now);
    droppable_ = 0;
    earlyDropped_ = sum;
    return -drop;
}

// The early ones were dropped as sharing a line one fills, but the first
// one alone again falls silent twice (once may be a loss on the line): its
// server holds it, and the line was full only with their openings. They
// come again at once, judged as a step, while the rest after the drop
// lasts and what is left would take them long.
int ConnectionController::EarlyAgain(Time now, const Sample& sample) {
    if (earlyDropped_ && now >= restUntil_) {
        earlyDropped_.reset();  // from now on, one more is tried as after any drop
    }
    if (!earlyDropped_ || sample.running != 1 || flows_.size() != 1 || !aloneSince_ ||
        now < holdUntil_ || !LongAt(sample, *earlyDropped_, tuning_.minRemainingTime) ||
        flows_.begin()->second.SilencesSince(now, *aloneSince_) < 2) {
        return 0;
    }
    const int target = std::min({1 + tuning_.earlyHelpers, cap_, Shares(sample)});
    return target > 1 ? Step(now, sample, target) : 0;
}

// What is left is worth more connections: at least `minRemainingBytes`,
// and longer than `span` at `rate`.
bool ConnectionController::LongAt(const Sample& sample, double rate, Ms span) const {
    return sample.remaining >= tuning_.minRemainingBytes &&
           static_cast<double>(sample.remaining) > rate * Seconds(span);
}

// How many connections the parts still to fetch give work to: each part
// as many as halving it again and again makes parts of `smallestPart` or
// more, what nobody holds as one more part, and the connections without a
// part.
int ConnectionController::Shares(const Sample& sample) const {
    const auto halves = [&](std::int64_t bytes) {
        std::int64_t count = 1;
        for (; bytes >= 2 * tuning_.smallestPart && count < cap_; bytes /= 2) {
            count *= 2;
        }
        return count;
    };
    std::int64_t held = 0;
    std::int64_t shares = sample.running - static_cast<int>(sample.flows.size());
    for (const Flow& flow : sample.flows) {
        held += flow.left;
        shares += halves(flow.left);
    }
    if (const std::int64_t free = sample.remaining - held; free >= tuning_.smallestPart) {
        shares += halves(free);
    }
    return static_cast<int>(std::min<std::int64_t>(shares, cap_));
}

// The most the line was seen to carry: a connection's opening burst, which
// came between the look before the one that saw its first bytes and the one
// that saw its end. Where bytes come evenly, nothing shows what more the
// line would carry (a look that catches up after a pause shows more than it
// carries).
double ConnectionController::Peak(Time now) const {
    double peak = 0.0;
    for (const auto& [id, history] : flows_) {
        if (const auto opening = history.Opening(now, tuning_.openingWithin)) {
            peak = std::max(peak, static_cast<double>(opening->bytes) /
                                      Seconds(opening->endAge + tuning_.tick));
        }
    }
    return peak;
}

int ConnectionController::Step(Time now, const Sample& sample, int target) {
    const int count = target - sample.running;
    earlyDropped_.reset();
    NoteFirstLook(now, sample.running);
    const auto estimate = PerConnection(now);
    totalBefore_ =
        estimate && estimate->steady ? estimate->rate * static_cast<double>(flows_.size()) : 0.0;
    stepAt_ = now;
    stepFrom_ = sample.running;
    newestBefore_ = newest_;
    droppable_ = count;
    mark_.reset();
    matched_ = false;
    phase_ = Phase::kAwaitStart;
    return count;
}

void ConnectionController::FirstByte(Time now, std::chrono::steady_clock::duration latency) {
    if (phase_ == Phase::kAwaitStart) {
        judgeFrom_ = now + std::clamp<Duration>(2 * latency, tuning_.settle, tuning_.longestSettle);
        phase_ = Phase::kJudge;
    }
}

int ConnectionController::Judge(Time now, const Sample& sample) {
    if (!matched_ && !missed_ && StartedAlike(now)) {
        matched_ = true;
        paidInFull_ = true;
        wide_ = wide_ || sample.running >= tuning_.plainCap;
    }
    if (matched_) {
        // The line carried their start as it carried the first one's
        // alone: the next step need not wait for their steady rates.
        if (const int more = Widen(now, sample); more > 0) {
            return more;
        }
    }
    if (now < judgeFrom_) {
        return 0;
    }
    if (!mark_) {
        mark_.emplace(now, sample.onDisk);
    }
    return Verdict(now, sample);
}

// The first connection's look, once it is old enough, from what it brought
// while no other connection ran beside it.
void ConnectionController::NoteFirstLook(Time now, int running) {
    if (firstLook_ || flows_.empty() || flows_.begin()->first != 0) {
        return;
    }
    const ArrivalHistory& first = flows_.begin()->second;
    const auto look = FirstLook(now, first);
    if (look &&
        (newest_ == 0 || (running == 1 && flows_.size() == 1) ||
         (earlyTried_ && newest_ <= earlyNewest_ && *first.FirstByte() + look->age <= earlyAt_))) {
        firstLook_ = look;
    }
}

// What the first connection brought alone by the age at which the ones
// added later are compared with it: once its opening burst was over, or at
// `lookAge` where its bytes came without a burst.
std::optional<ConnectionController::Look> ConnectionController::FirstLook(
    Time now, const ArrivalHistory& first) const {
    const auto firstByte = first.FirstByte();
    if (!firstByte) {
        return std::nullopt;
    }
    const auto opening = first.Opening(now, tuning_.openingWithin);
    const Duration age =
        opening ? opening->endAge + tuning_.afterOpening : Duration(tuning_.lookAge);
    if (now - *firstByte < age) {
        return std::nullopt;
    }
    return Look{age, first.BytesAt(*firstByte + age)};
}

// Every connection the step added brought, by the age of the first look,
// nearly as much as the first connection had alone.
bool ConnectionController::StartedAlike(Time now) const {
    if (!firstLook_ || firstLook_->bytes <= 0) {
        return false;
    }
    int added = 0;
    for (const auto& [id, history] : flows_) {
        if (id <= newestBefore_) {
            continue;
        }
        const auto first = history.FirstByte();
        if (!first || now - *first < firstLook_->age ||
            static_cast<double>(history.BytesAt(*first + firstLook_->age)) <
                tuning_.fullShare * static_cast<double>(firstLook_->bytes)) {
            return false;
        }
        ++added;
    }
    return added > 0;
}

// The steady rates since the step: the new connections' after their
// openings, the others' since the measure began. Once all are known (or the
// step has waited long enough), they are judged against one connection's own.
int ConnectionController::Verdict(Time now, const Sample& sample) {
    if (now - mark_->first < tuning_.window) {
        return 0;
    }
    const bool timedOut = now - mark_->first >= tuning_.longestJudge;
    std::vector<double> rates;
    bool added = false;
    bool complete = true;
    bool paced = true;  // every one brought its bytes in bursts with silence between
    double newOnes = 0.0;
    for (const auto& [id, history] : flows_) {
        const bool isNew = id > newestBefore_;
        added = added || isNew;
        const auto first = history.FirstByte();
        const auto reading =
            first ? history.Steady(now, isNew ? *first : mark_->first, tuning_.window)
                  : std::nullopt;
        if (reading) {
            rates.push_back(reading->rate);
            newOnes += isNew ? 1.0 : 0.0;
            paced = paced && reading->paced;
        } else {
            complete = false;
        }
    }
    // Right after a step taken before one connection's own rate was known,
    // the line may still be busy with their openings, and each brings what
    // the line shares out: the server's pace shows once they fall silent
    // between bursts.
    if (!timedOut && (!complete || !added || (!ownRate_ && !paced))) {
        return 0;
    }
    if (!added || rates.empty()) {
        Rest(now, restFor_);  // nothing to judge by
        return 0;
    }
    const double most = *std::max_element(rates.begin(), rates.end());
    const double sum = std::accumulate(rates.begin(), rates.end(), 0.0);
    // Paid in full: each brings nearly one connection's own rate, and the
    // sum rose by nearly that much for each one added.
    const auto fullShares = [&](double own) {
        return sum >= (static_cast<double>(rates.size()) - (1.0 - tuning_.fullShare) * newOnes) *
                          own &&
               std::all_of(rates.begin(), rates.end(),
                           [&](double rate) { return rate >= tuning_.fullShare * own; });
    };
    // Without one connection's own rate, equal rates may be equal shares of
    // a full line: then the ones from before the step bring less than they
    // did, where ones that their server limits go on as before.
    if ((ownRate_ || !SharedOut(now)) && fullShares(ownRate_.value_or(most))) {
        Paid(now, std::max(ownRate_.value_or(0.0), sum / static_cast<double>(rates.size())),
             sample.running);
        return 0;
    }
    // Connections that each fall silent between bursts are held by the
    // server, not by the line: one connection's own rate is what they bring
    // now. What the first one brought alone, not judged yet, may have been
    // its opening burst stretched by a slow line.
    if (paced && !ownJudged_ && fullShares(most)) {
        Paid(now, sum / static_cast<double>(rates.size()), sample.running);
        return 0;
    }
    // What the first one brought alone while its server paced it may have
    // been a line's catch-up after a loss or its stretched opening; the
    // most one brings now is nearer one connection's own rate then.
    if (!ownJudged_ && pacedAlone_) {
        ownRate_ = most;
        ownJudged_ = true;
    }
    // Without one connection's own rate, the middle of theirs: a server
    // that limits each connection over the whole request lets one that the
    // line held back catch up faster than its limit, so the most one
    // brings may be well above it, and the count be cut below what the
    // line carries.
    std::vector<double> sorted = rates;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double own = ownRate_.value_or(sorted[sorted.size() / 2]);
    const double total =
        complete ? sum
                 : static_cast<double>(sample.onDisk - mark_->second) / Seconds(now - mark_->first);
    // As many as carry the total at one connection's own rate, and no fewer
    // than the rise since the step pays for (one connection's own rate read
    // from the first one alone may be too high).
    // Reckoned in double and bounded by the count first: a rate far below
    // the total would not fit an int.
    const double running = static_cast<double>(sample.running);
    int keep = static_cast<int>(std::ceil(std::min(kFilled * total / own, running)));
    if (totalBefore_ > 0.0) {
        const double rise = std::clamp((total - totalBefore_) / own, -running, running);
        keep = std::max(keep, stepFrom_ + static_cast<int>(std::lround(rise)));
    }
    const int least = std::max(sample.running - droppable_, 1);
    keep = std::clamp(keep, least, sample.running);
    const double before = std::max(totalBefore_, stepFrom_ * own);
    if (sample.running > tuning_.plainCap && total < kSlower * before) {
        // Above the plain count, a step that made the total slower ends the
        // widening for the run.
        keep = std::max(stepFrom_, least);
        cap_ = keep;
    }
    Missed(now);
    droppable_ -= sample.running - keep;
    return keep - sample.running;
}

// The connections from before the step bring less than they did over the
// half second before it (or since their first byte, where that came later),
// over all their requests.
bool ConnectionController::SharedOut(Time now) const {
    double before = 0.0;
    double since = 0.0;
    for (const auto& [id, whole] : wholes_) {
        if (!flows_.contains(id)) {
            continue;  // between two parts, or waiting for work: not held back by the line
        }
        const ArrivalHistory& history = whole.history;
        const auto first = history.FirstByte();
        if (id > newestBefore_ || !first || stepAt_ - *first < tuning_.window) {
            continue;
        }
        const Time from = std::max(*first, stepAt_ - 2 * tuning_.window);
        const auto reading = history.Steady(now, mark_->first, tuning_.window);
        if (!reading || !history.Reaches(from)) {
            continue;
        }
        before += static_cast<double>(history.BytesAt(stepAt_) - history.BytesAt(from)) /
                  Seconds(stepAt_ - from);
        since += reading->rate;
    }
    return before > 0.0 && since < kShrunk * before;
}

void ConnectionController::Paid(Time now, double own, int running) {
    ownRate_ = own;
    ownJudged_ = true;
    paidInFull_ = true;
    wide_ = wide_ || running >= tuning_.plainCap;
    restFor_ = tuning_.firstRest;
    Rest(now, Duration::zero());
}

void ConnectionController::Missed(Time now) {
    paidInFull_ = false;
    missed_ = true;
    Rest(now, restFor_);
    restFor_ = std::min<Duration>(2 * restFor_, tuning_.longestRest);
}

void ConnectionController::Rest(Time now, Duration wait) {
    phase_ = Phase::kWatch;
    restUntil_ = std::max(now + wait, holdUntil_);
}

void ConnectionController::Refused(Time now, std::optional<std::chrono::seconds> retryAfter,
                                   int running) {
    cap_ = std::clamp(running, 1, std::min(cap_, tuning_.plainCap));
    wide_ = false;
    if (retryAfter) {
        holdUntil_ = std::max(holdUntil_, now + *retryAfter);
    }
    // Whatever was being measured is spoiled; the next try comes after a
    // rest, and not before the server's wait.
    paidInFull_ = false;
    Rest(now, restFor_);
}

void ConnectionController::Made(Time now, int count) {
    droppable_ = std::min(droppable_, count);
    if (count == 0 && phase_ == Phase::kAwaitStart) {
        Rest(now, restFor_);
    }
}

bool ShouldTakeOver(const RunningPart& its, double takerRate) {
    if (its.remaining <= 0) {
        return false;
    }
    if (its.silence >= kStalledAfter) {
        return true;
    }
    // It waits for its server's next burst with no more than half a second's
    // worth left: a new request, which such servers answer with a burst at
    // once, brings that sooner. Where its server has paused it for longer
    // than a silence before, a silence a few times as long as the usual
    // pause between its bytes says its burst is over.
    const std::chrono::microseconds burstOver =
        its.longestPause >= 4 * ArrivalHistory::kSilence
            ? std::clamp<std::chrono::microseconds>(
                  3 * its.usualPause, ArrivalHistory::kSilence / 10, ArrivalHistory::kSilence)
            : ArrivalHistory::kSilence;
    const auto remaining = static_cast<double>(its.remaining);
    if (its.silence >= burstOver && remaining <= its.rate / 2.0) {
        return true;
    }
    return its.age >= std::chrono::seconds(1) && its.rate * 2.0 < takerRate && remaining > its.rate;
}

}  // namespace vrbolan
