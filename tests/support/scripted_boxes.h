#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/os/message_boxes.h"

namespace vrbolan::testing {

// Answers message boxes from a script (No for questions when it runs dry)
// and remembers every box shown; safe to use from the worker thread.
class ScriptedBoxes : public MessageBoxes {
  public:
    BoxAnswer Show(const MessageBoxRequest& request) override;
    void Answer(BoxAnswer answer);
    std::vector<MessageBoxRequest> Shown() const;
    std::vector<std::u16string> ShownTexts() const;
    // While held, a box waits for Release() as a user who has not answered
    // yet keeps it open; WaitShown() waits (bounded) until `count` were shown.
    void Hold();
    void Release();
    bool WaitShown(std::size_t count);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::deque<BoxAnswer> answers_;
    std::vector<MessageBoxRequest> shown_;
};

}  // namespace vrbolan::testing
