/*
 * Answers message boxes from a queue, recording each one first. Hold keeps Show blocked until
 * Release, and WaitShown lets a test see a box arrive meanwhile. One condition serves both waits,
 * so notifications go to all waiters.
 */
#include "support/scripted_boxes.h"

namespace vrbolan::testing {

BoxAnswer ScriptedBoxes::Show(const MessageBoxRequest& request) {
    std::unique_lock lock(mutex_);
    shown_.push_back(request);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    if (request.buttons == BoxButtons::kOk) {
        return BoxAnswer::kOk;
    }
    // The queue is read after the hold ends, so an answer added meanwhile still counts; boxes with
    // only OK use none up.
    if (answers_.empty()) {
        return BoxAnswer::kNo;
    }
    const BoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedBoxes::Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void ScriptedBoxes::Release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

bool ScriptedBoxes::WaitShown(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return shown_.size() >= count; });
}

void ScriptedBoxes::Answer(BoxAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<MessageBoxRequest> ScriptedBoxes::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<std::u16string> ScriptedBoxes::ShownTexts() const {
    std::vector<std::u16string> texts;
    // Works on the copy from Shown, so the lock is not held while the texts are gathered.
    for (const auto& box : Shown()) {
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace vrbolan::testing
