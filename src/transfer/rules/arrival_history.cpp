#include "transfer/rules/arrival_history.h"

#include <algorithm>
#include <vector>

namespace vrbolan {
namespace {

using Duration = std::chrono::steady_clock::duration;

// Looks further back are not needed: a steady rate spans a few periods.
constexpr auto kKept = std::chrono::seconds(8);

}  // namespace

void ArrivalHistory::Record(Time now, Time asked, std::int64_t bytes) {
    if (asked != asked_ || bytes < Bytes()) {
        points_.clear();
        asked_ = asked;
        firstByte_.reset();
    }
    if (bytes > Bytes()) {
        if (!firstByte_) {
            firstByte_ = now;
        }
        points_.push_back({now, bytes});
    }
    while (points_.size() > 1 && now - points_.front().at > kKept) {
        points_.pop_front();
    }
}

std::int64_t ArrivalHistory::BytesAt(Time at) const {
    std::int64_t bytes = 0;
    for (const Point& point : points_) {
        if (point.at > at) {
            break;
        }
        bytes = point.bytes;
    }
    return bytes;
}

Duration ArrivalHistory::GapAfter(std::size_t i, Time now) const {
    return (i + 1 < points_.size() ? points_[i + 1].at : now) - points_[i].at;
}

int ArrivalHistory::SilencesSince(Time now, Time since) const {
    int count = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        count += points_[i].at >= since && GapAfter(i, now) >= kSilence ? 1 : 0;
    }
    return count;
}

std::optional<ArrivalHistory::Burst> ArrivalHistory::Opening(Time now, Ms within) const {
    if (!firstByte_) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < points_.size() && points_[i].at - *firstByte_ <= within; ++i) {
        if (GapAfter(i, now) >= kSilence) {
            return Burst{points_[i].bytes,
                         std::chrono::duration_cast<Ms>(points_[i].at - *firstByte_)};
        }
    }
    return std::nullopt;
}

std::optional<ArrivalHistory::Reading> ArrivalHistory::Steady(Time now, Time since,
                                                              Ms window) const {
    const auto from = std::find_if(points_.begin(), points_.end(),
                                   [&](const Point& point) { return point.at >= since; });
    const auto first = static_cast<std::size_t>(from - points_.begin());
    // The silence going on counts too: a first burst that the line
    // stretched looks even until it ends.
    Duration longest{0};
    for (std::size_t i = first; i < points_.size(); ++i) {
        longest = std::max(longest, GapAfter(i, now));
    }
    // Where bytes come in bursts, a pause of half the longest one (up to a
    // silence) ends a burst: shorter ones are the line's within it. Where
    // they come without a silence, every look ends one.
    const Duration ends =
        longest >= kSilence ? std::min<Duration>(longest / 2, kSilence) : Duration::zero();
    std::vector<std::size_t> burstEnds;
    for (std::size_t i = first; i < points_.size(); ++i) {
        if (GapAfter(i, now) >= ends && GapAfter(i, now) > Duration::zero()) {
            burstEnds.push_back(i);
        }
    }
    // The latest whole periods that span `window`: the first ones after a
    // request may still show its start-up on the line (losses, a catch-up).
    if (burstEnds.empty()) {
        return std::nullopt;
    }
    const std::size_t* end = &burstEnds.back();
    const auto start = std::find_if(burstEnds.rbegin(), burstEnds.rend(), [&](std::size_t i) {
        return points_[*end].at - points_[i].at >= window;
    });
    if (start == burstEnds.rend()) {
        return std::nullopt;
    }
    const double seconds =
        std::chrono::duration<double>(points_[*end].at - points_[*start].at).count();
    return Reading{static_cast<double>(points_[*end].bytes - points_[*start].bytes) / seconds,
                   ends > Duration::zero()};
}

}  // namespace vrbolan
