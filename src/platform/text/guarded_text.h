#pragma once

#include <mutex>
#include <string>

namespace vrbolan {

// A text shared between the GUI thread and the worker: a reader always gets
// the old or the new value whole, as its own copy. The lock is held for the
// copy only.
class GuardedText {
  public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    std::u16string Get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

    void Set(std::u16string text) {
        std::lock_guard lock(mutex_);
        text_.swap(text);
    }

  private:
    mutable std::mutex mutex_;
    std::u16string text_;
};

}  // namespace vrbolan
