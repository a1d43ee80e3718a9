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
    const int answer =
        MessageBoxW(nullptr, ToWide(request.text).c_str(), ToWide(request.caption).c_str(), type);
    return answer == IDYES ? BoxAnswer::kYes : answer == IDNO ? BoxAnswer::kNo : BoxAnswer::kOk;
}

}  // namespace vrbolan
