#include "log_pacing.h"

namespace vrbolan {

bool LogPacing::Due(Clock::time_point now, std::u16string_view state, bool moving) {
    const bool changed = !state_ || *state_ != state;
    if (!changed && !(moving && now - writtenAt_ >= every_)) {
        return false;
    }
    state_ = std::u16string(state);
    writtenAt_ = now;
    return true;
}

}  // namespace vrbolan
