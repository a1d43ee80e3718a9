/*
 * Puts the end request in front of the dialogs: once terminated_ is set, boxes and the folder
 * browser answer at once, and otherwise the call goes on to the platform's ...Now() method.
 */
#include "platform/toolkit/application.h"

#include "platform/text/utf.h"

namespace vrbolan {

// The flag is set first, so that a loop woken by WakeLoops() already sees it.
void Application::Terminate() {
    terminated_ = true;
    WakeLoops();
}

// The returned barrier keeps a pointer to this object and must not outlive it; exceptions not
// derived from std::exception pass through.
HandlerBarrier Application::Barrier() {
    return [this](const std::function<void()>& handler) {
        try {
            handler();
        } catch (const std::exception& e) {
            ShowErrorBox(e);
        }
    };
}

void Application::ShowErrorBox(const std::exception& error) {
    ShowBox({Utf8ToUtf16(error.what()), title_, BoxIcon::kError, BoxButtons::kOk});
}

BoxAnswer Application::AnswerWhileEnding(const MessageBoxRequest& request) {
    return request.buttons == BoxButtons::kYesNo ? BoxAnswer::kNo : BoxAnswer::kOk;
}

BoxAnswer Application::ShowBox(const MessageBoxRequest& request) {
    if (terminated_) {
        return AnswerWhileEnding(request);
    }
    return ShowBoxNow(request);
}

std::optional<std::u16string> Application::ChooseFolder(const std::u16string& title) {
    if (terminated_) {
        return std::nullopt;
    }
    return ChooseFolderNow(title);
}

void Application::ShowMessage(const std::u16string& text) {
    ShowBox({text, title_, BoxIcon::kNone, BoxButtons::kOk});
}

}  // namespace vrbolan
