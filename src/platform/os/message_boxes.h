#pragma once

#include <memory>
#include <string>

namespace vrbolan {

enum class BoxIcon { kNone, kError, kQuestion, kInformation };
enum class BoxButtons { kOk, kYesNo };
enum class BoxAnswer { kOk, kYes, kNo };

struct MessageBoxRequest {
    std::u16string text;
    std::u16string caption;
    BoxIcon icon = BoxIcon::kNone;
    BoxButtons buttons = BoxButtons::kOk;
    bool topmost = false;
};

// Message boxes without an owner window, callable from any thread; the
// call returns when the user has answered.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual BoxAnswer Show(const MessageBoxRequest& request) = 0;
};

}  // namespace vrbolan
