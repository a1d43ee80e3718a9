#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vrbolan {

// When a status line is worth writing to a log (standard error that is a
// file or a pipe, not a terminal): at each change of the run's state, and
// within a state that moves on by itself (bytes arrive) once every `every`
// when the line says something new. A wait before the next try is written
// once: its countdown would only repeat it.
class LogPacing {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LogPacing(std::chrono::milliseconds every) : every_(every) {}

    // Whether `line`, of `state`, is due at `now`; `moving`: the state's
    // line may tell something new as time goes on.
    bool Due(Clock::time_point now, std::u16string_view state, std::u16string_view line,
             bool moving);
    // Whether `line` differs from the line written last: the run's closing
    // line is written only then.
    bool IsNew(std::u16string_view line) const { return line != line_; }

  private:
    std::chrono::milliseconds every_;
    std::optional<std::u16string> state_;  // of the line written last
    std::u16string line_;                  // the line written last
    Clock::time_point writtenAt_{};
};

}  // namespace vrbolan
