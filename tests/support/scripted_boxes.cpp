#include "support/scripted_boxes.h"

namespace vrbolan::testing {

BoxAnswer ScriptedBoxes::Show(const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    shown_.push_back(request);
    if (request.buttons == BoxButtons::kOk) {
        return BoxAnswer::kOk;
    }
    if (answers_.empty()) {
        return BoxAnswer::kNo;
    }
    const BoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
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
    for (const auto& box : Shown()) {
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace vrbolan::testing
