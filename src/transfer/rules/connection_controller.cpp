#include "transfer/rules/connection_controller.h"

#include <algorithm>
#include <cmath>

namespace vrbolan {

ConnectionController::ConnectionController(Time start, Tuning tuning)
    : tuning_(tuning), cap_(tuning.cap), phaseSince_(start), settleFor_(tuning.settle) {}

int ConnectionController::Tick(Time now, const Sample& sample) {
    switch (phase_) {
        case Phase::kAwaitFirstByte:
            if (now - phaseSince_ >= tuning_.waitForStart) {
                Rest(now);  // it did not start: nothing to compare
            }
            return 0;
        case Phase::kSettle:
            if (now - phaseSince_ >= settleFor_) {
                phase_ = Phase::kMeasure;
                phaseSince_ = now;
                markBytes_ = sample.onDisk;
            }
            return 0;
        case Phase::kMeasure: {
            const auto elapsed = now - phaseSince_;
            if (elapsed < std::clamp(sample.longestGap, tuning_.window, tuning_.longestWindow)) {
                return 0;
            }
            const double seconds = std::chrono::duration<double>(elapsed).count();
            return AfterMeasure(now, static_cast<double>(sample.onDisk - markBytes_) / seconds,
                                sample);
        }
        case Phase::kIdle:
            if (now >= probeAt_) {
                // Now and then the present rate is measured anew and one
                // more connection is tried against it.
                baseline_.reset();
                comparing_ = false;
                settleFor_ = tuning_.settle;
                phase_ = Phase::kSettle;
                phaseSince_ = now;
            }
            return 0;
    }
    return 0;
}

int ConnectionController::AfterMeasure(Time now, double rate, const Sample& sample) {
    const int running = sample.running;
    if (rate <= 0.0) {
        // Nothing came: no rate to judge by. Once every connection has
        // stalled, one more cannot slow them down; it fetches what is free
        // and, once idle, takes over a stalled part.
        comparing_ = false;
        if (sample.stalled && running < cap_ && now >= holdUntil_) {
            before_ = running;
            added_ = 1;
            phase_ = Phase::kAwaitFirstByte;
            phaseSince_ = now;
            return 1;
        }
        phase_ = Phase::kSettle;
        phaseSince_ = now;
        return 0;
    }
    step_ = 1;
    if (comparing_ && baseline_) {
        comparing_ = false;
        if (rate < *baseline_ * tuning_.gain) {
            Rest(now);
            return -added_;
        }
        // The rise in whole connections' shares of the rate before.
        const double shares = (rate - *baseline_) / (*baseline_ / before_);
        if (shares >= tuning_.fullShare * added_) {
            step_ = running;
        } else if (const int paidFor = std::max(1, static_cast<int>(std::lround(shares)));
                   paidFor < added_) {
            // The line is nearly full: only as many are kept as the rise pays for.
            Rest(now);
            return paidFor - added_;
        }
    }
    baseline_ = rate;
    return TryAdd(now, rate, sample.remaining, running);
}

int ConnectionController::TryAdd(Time now, double rate, std::int64_t remaining, int running) {
    const double secondsLeft = rate > 0.0 ? static_cast<double>(remaining) / rate : 0.0;
    const bool worthIt =
        remaining >= tuning_.minRemainingBytes &&
        secondsLeft * 1000.0 >
            static_cast<double>(
                (running > 1 ? tuning_.minTimeToAdd : tuning_.minRemainingTime).count());
    if (running >= cap_ || now < holdUntil_ || !worthIt) {
        Rest(now);
        return 0;
    }
    before_ = running;
    added_ = std::min(step_, cap_ - running);
    comparing_ = true;
    phase_ = Phase::kAwaitFirstByte;
    phaseSince_ = now;
    return added_;
}

void ConnectionController::FirstByte(Time now, std::chrono::steady_clock::duration latency) {
    if (phase_ == Phase::kAwaitFirstByte) {
        settleFor_ = std::clamp<std::chrono::steady_clock::duration>(2 * latency, tuning_.settle,
                                                                     tuning_.longestSettle);
        phase_ = Phase::kSettle;
        phaseSince_ = now;
    }
}

void ConnectionController::Refused(Time now, std::optional<std::chrono::seconds> retryAfter,
                                   int running) {
    cap_ = std::clamp(running, 1, cap_);
    if (retryAfter) {
        holdUntil_ = std::max(holdUntil_, now + *retryAfter);
    }
    // Whatever was being measured is spoiled; the next try comes with the
    // next probe, not before the server's wait.
    comparing_ = false;
    Rest(now);
}

void ConnectionController::Made(Time now, int count) {
    added_ = count;
    if (count == 0) {
        comparing_ = false;
        Rest(now);
    }
}

void ConnectionController::Rest(Time now) {
    phase_ = Phase::kIdle;
    probeAt_ = std::max(now + tuning_.probeEvery, holdUntil_);
}

bool ShouldTakeOver(std::int64_t remaining, double itsRate, std::chrono::milliseconds itsSilence,
                    double takerRate) {
    if (remaining <= 0) {
        return false;
    }
    if (itsSilence >= kStalledAfter) {
        return true;
    }
    return itsRate * 2.0 < takerRate && static_cast<double>(remaining) > itsRate;
}

}  // namespace vrbolan
