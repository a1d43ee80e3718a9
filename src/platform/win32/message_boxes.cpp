#include "platform/win32/message_boxes.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace vrbolan {

BoxAnswer SystemMessageBoxes::Show(const MessageBoxRequest& request) {
    UINT type = request.buttons == BoxButtons::kYesNo ? MB_YESNO : MB_OK;
    switch (request.icon) {
        case BoxIcon::kError:
            type |= MB_ICONERROR;
            break;
        case BoxIcon::kQuestion:
            type |= MB_ICONQUESTION;
            break;
        case BoxIcon::kInformation:
            type |= MB_ICONINFORMATION;
            break;
        case BoxIcon::kNone:
            break;
    }
    if (request.topmost) {
        type |= MB_TOPMOST;
    }
    // Without an owner the box still keeps the calling thread's windows
    // waiting, as a modal box should: a click on "Zrušit" behind the
    // completion's question would otherwise run inside it.
    type |= MB_TASKMODAL;
    const int answer =
        MessageBoxW(nullptr, ToWide(request.text).c_str(), ToWide(request.caption).c_str(), type);
    return answer == IDYES ? BoxAnswer::kYes : answer == IDNO ? BoxAnswer::kNo : BoxAnswer::kOk;
}

}  // namespace vrbolan
