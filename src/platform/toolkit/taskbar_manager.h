#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/control.h"

namespace vrbolan {

enum class TaskbarState { kNoProgress, kIndeterminate, kNormal, kError, kPaused };

// A button in the taskbar button's thumbnail, with its own icon.
struct ThumbButton {
    int id = 0;
    std::string icon;
    std::u16string hint;
    bool hidden = false;
    bool nonInteractive = false;
};

// The program's taskbar button: progress state, value and maximum, and up
// to seven thumbnail buttons. A peer gives all of it to the taskbar again
// whenever the taskbar button is made anew.
class TaskbarManager : public Control {
  public:
    static constexpr std::size_t kMaxButtons = 7;

    using Control::Control;
    TaskbarState State() const { return state_; }
    void SetState(TaskbarState state);
    std::int32_t Value() const { return value_; }
    std::int32_t Max() const { return max_; }
    void SetProgress(std::int32_t value, std::int32_t max);

    const std::vector<ThumbButton>& Buttons() const { return buttons_; }
    // An eighth button or a second one with the same id is a RangeError.
    void AddButton(ThumbButton button);
    const ThumbButton* Button(int id) const;
    void SetButtonFlags(int id, bool hidden, bool nonInteractive);

    // A user's click on a thumbnail button; a hidden or non-interactive one
    // cannot be clicked.
    void ButtonClick(int id) const;
    std::function<void(int id)> OnThumbButtonClick;

  private:
    TaskbarState state_ = TaskbarState::kNormal;
    std::int32_t value_ = 0;
    std::int32_t max_ = 100;
    std::vector<ThumbButton> buttons_;
};

}  // namespace vrbolan
