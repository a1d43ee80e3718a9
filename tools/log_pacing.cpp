/*
 * Decides whether a status line goes to the log, remembering state, text and time only for a line
 * it lets through.
 */
#include "log_pacing.h"

namespace vrbolan {

bool LogPacing::Due(Clock::time_point now, std::u16string_view state, std::u16string_view line,
                    bool moving) {
    const bool changed = !state_ || *state_ != state;
    if (!changed && !(moving && now - writtenAt_ >= every_ && line != line_)) {
        return false;
    }
    state_ = std::u16string(state);
    line_ = std::u16string(line);
    writtenAt_ = now;
    return true;
}

}  // namespace vrbolan
