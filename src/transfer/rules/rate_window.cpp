#include "transfer/rules/rate_window.h"

#include <algorithm>
#include <optional>

namespace vrbolan {

void RateWindow::Start(Time now) {
    startedAt_ = now;
    bytes_ = 0;
    Add(now, 0);
}

void RateWindow::Add(Time now, std::int64_t bytes) {
    bytes_ += bytes;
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
    return seconds > 0.0 ? static_cast<double>(bytes) / seconds : 0.0;
}

std::chrono::milliseconds RateWindow::Silence(Time now) const {
    if (samples_.empty()) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - samples_.back().at);
}

std::chrono::milliseconds RateWindow::LongestPause(Time now) const {
    std::chrono::steady_clock::duration longest{0};
    std::optional<Time> last;
    for (const Sample& sample : samples_) {
        if (sample.bytes <= 0) {
            continue;  // the ask: the wait for a first byte is no pause
        }
        if (last && now - *last <= span_) {
            longest = std::max(longest, sample.at - *last);
        }
        last = sample.at;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

}  // namespace vrbolan
