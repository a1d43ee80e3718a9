/*
 * Holds the taskbar button's state and its thumbnail buttons, and refreshes the peer only when
 * something differs. Clicks come back by button id through ButtonClick, which checks the flags
 * before raising the handler.
 */
#include "platform/toolkit/taskbar_manager.h"

#include <algorithm>

#include "platform/errors.h"

namespace vrbolan {

void TaskbarManager::SetState(TaskbarState state) {
    if (state_ != state) {
        state_ = state;
        Changed();
    }
}

void TaskbarManager::SetProgress(std::int32_t value, std::int32_t max) {
    if (value_ != value || max_ != max) {
        value_ = value;
        max_ = max;
        Changed();
    }
}

void TaskbarManager::AddButton(ThumbButton button) {
    if (buttons_.size() == kMaxButtons || Button(button.id)) {
        throw RangeError("Tlačítko náhledu " + std::to_string(button.id) + " nelze přidat.");
    }
    buttons_.push_back(std::move(button));
    Changed();
}

const ThumbButton* TaskbarManager::Button(int id) const {
    const auto it = std::find_if(buttons_.begin(), buttons_.end(),
                                 [id](const ThumbButton& button) { return button.id == id; });
    // Points into buttons_, so a later AddButton may leave it dangling; don't keep it.
    return it == buttons_.end() ? nullptr : &*it;
}

void TaskbarManager::SetButtonFlags(int id, bool hidden, bool nonInteractive) {
    // AddButton keeps ids unique, so at most one button changes; an unknown id is ignored.
    for (ThumbButton& button : buttons_) {
        if (button.id == id &&
            (button.hidden != hidden || button.nonInteractive != nonInteractive)) {
            button.hidden = hidden;
            button.nonInteractive = nonInteractive;
            Changed();
        }
    }
}

void TaskbarManager::ButtonClick(int id) const {
    const ThumbButton* button = Button(id);
    // The handler is tested here because the lambda given to Raise is never empty, so Raise's own
    // test would not notice a missing one.
    if (button && !button->hidden && !button->nonInteractive && OnThumbButtonClick) {
        Raise([this, id] { OnThumbButtonClick(id); });
    }
}

}  // namespace vrbolan
