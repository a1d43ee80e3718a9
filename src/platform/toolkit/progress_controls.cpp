/*
 * Both bars clamp a new position into their range and pull it down when the maximum drops below
 * it, then refresh the peer.
 */
#include "platform/toolkit/progress_controls.h"

#include <algorithm>
#include <string>

#include "platform/errors.h"

namespace vrbolan {

void ProgressBar64::SetMax(std::int64_t max) {
    if (max < min_ || max == max_) {
        return;
    }
    max_ = max;
    // With position 80, a new maximum of 50 gives position 50.
    position_ = std::min(position_, max_);
    Changed();
}

void ProgressBar64::SetPosition(std::int64_t position) {
    position_ = std::clamp(position, min_, max_);
    Changed();
}

void Gauge::SetMaxValue(std::int32_t max) {
    // Thrown before anything changes; 0 is accepted and forces the progress to 0.
    if (max < 0) {
        throw RangeError("Hodnota " + std::to_string(max) + " je mimo rozsah ukazatele.");
    }
    max_ = max;
    progress_ = std::min(progress_, max_);
    Changed();
}

void Gauge::SetProgress(std::int32_t progress) {
    progress_ = std::clamp(progress, 0, max_);
    Changed();
}

}  // namespace vrbolan
