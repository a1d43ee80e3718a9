/*
 * Keeps arrivals in time order in one deque and works out rate, silence and pauses from it on
 * demand. Only Add drops old samples, so Rate and Pauses check ages again against their own now.
 * Start resets the byte count but keeps earlier samples, so the rate carries over from one request
 * to the next.
 */
#include "transfer/rules/rate_window.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vrbolan {

void RateWindow::Start(Time now) {
    startedAt_ = now;
    bytes_ = 0;
    // An empty sample marks the start, so Silence counts from here though no byte has come.
    Add(now, 0);
}

void RateWindow::Add(Time now, std::int64_t bytes) {
    bytes_ += bytes;
    total_ += bytes;
    samples_.push_back({now, bytes});
    while (samples_.size() > 1 && now - samples_.front().at > span_) {
        samples_.pop_front();
    }
}

double RateWindow::Rate(Time now) const {
    if (samples_.empty()) {
        return 0.0;
    }
    std::int64_t bytes = 0;
    for (const Sample& sample : samples_) {
        if (now - sample.at <= span_) {
            bytes += sample.bytes;
        }
    }
    const auto since =
        std::min<std::chrono::steady_clock::duration>(span_, now - samples_.front().at);
    const double seconds = std::chrono::duration<double>(since).count();
    // A lone sample taken at now spans no time: 0 instead of a division by zero.
    return seconds > 0.0 ? static_cast<double>(bytes) / seconds : 0.0;
}

std::chrono::milliseconds RateWindow::Silence(Time now) const {
    if (samples_.empty()) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - samples_.back().at);
}

RateWindow::Pausing RateWindow::Pauses(Time now) const {
    std::vector<std::chrono::steady_clock::duration> pauses;
    std::optional<Time> last;
    for (const Sample& sample : samples_) {
        // Since it last asked, and from its first byte: the wait for an
        // answer is no pause.
        if (sample.at < startedAt_ || sample.bytes <= 0) {
            continue;
        }
        // A pause counts by when it began, which must lie within the span.
        if (last && now - *last <= span_) {
            pauses.push_back(sample.at - *last);
        }
        last = sample.at;
    }
    if (pauses.empty()) {
        return {};
    }
    const auto longest = *std::max_element(pauses.begin(), pauses.end());
    // Of an even number, the upper middle: 10, 20, 30 and 40 ms give 30.
    const auto middle = pauses.begin() + static_cast<std::ptrdiff_t>(pauses.size() / 2);
    std::nth_element(pauses.begin(), middle, pauses.end());
    return {std::chrono::duration_cast<std::chrono::milliseconds>(longest),
            std::chrono::duration_cast<std::chrono::microseconds>(*middle)};
}

}  // namespace vrbolan
