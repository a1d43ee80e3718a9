#pragma once

#include "platform/os/message_boxes.h"

namespace vrbolan {

// MessageBoxW with no owner window.
class SystemMessageBoxes : public MessageBoxes {
  public:
    BoxAnswer Show(const MessageBoxRequest& request) override;
};

}  // namespace vrbolan
