/*
 * Pushes the manager's progress and buttons to the taskbar and carries clicks back. The
 * constructor makes this object the manager's peer and hooks the window's messages; OnMessage then
 * either runs Refresh again or reports a click. They share buttonsAdded_, which decides whether
 * Refresh adds or updates the thumbnail buttons.
 */
#include "platform/win32/taskbar_button.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/win32_application.h"

namespace vrbolan {
namespace {

TBPFLAG ProgressFlag(TaskbarState state) {
    switch (state) {
        case TaskbarState::kNoProgress:
            return TBPF_NOPROGRESS;
        case TaskbarState::kIndeterminate:
            return TBPF_INDETERMINATE;
        case TaskbarState::kError:
            return TBPF_ERROR;
        case TaskbarState::kPaused:
            return TBPF_PAUSED;
        case TaskbarState::kNormal:
            break;
    }
    return TBPF_NORMAL;
}

// Widens byte by byte, so names must be ASCII, and upper-cases them: "play" looks up PLAY.
// LR_SHARED leaves the icon with the system, so nobody here destroys it.
HICON ThumbIcon(const std::string& name) {
    std::wstring resource(name.begin(), name.end());
    std::transform(resource.begin(), resource.end(), resource.begin(), towupper);
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), resource.c_str(), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

}  // namespace

Win32TaskbarButton::Win32TaskbarButton(Win32Application& application, TaskbarManager& manager)
    : window_(application.Window()),
      manager_(manager),
      buttonCreated_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
    CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&taskbar_));
    // Without a working ITaskbarList3 the pointer stays null and Refresh does nothing.
    if (taskbar_ && FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
    }
    application.AddHook(
        [this](UINT message, WPARAM wParam, LPARAM) { return OnMessage(message, wParam); });
    manager_.SetPeer(this);
}

Win32TaskbarButton::~Win32TaskbarButton() {
    manager_.SetPeer(nullptr);
    if (taskbar_) {
        taskbar_->Release();
    }
}

void Win32TaskbarButton::Refresh(const Control&) {
    if (!taskbar_) {
        return;
    }
    // Before the taskbar has made the button these calls fail; they are
    // made again when it has.
    taskbar_->SetProgressState(window_, ProgressFlag(manager_.State()));
    // Sending a value would turn the indeterminate bar into an ordinary one. Negative numbers are
    // raised to 0 because the unsigned cast would make them huge: -1 of 100 is sent as 0 of 100.
    if (manager_.State() != TaskbarState::kNoProgress &&
        manager_.State() != TaskbarState::kIndeterminate) {
        taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(std::max(0, manager_.Value())),
                                   static_cast<ULONGLONG>(std::max(0, manager_.Max())));
    }
    std::vector<THUMBBUTTON> buttons;
    for (const ThumbButton& button : manager_.Buttons()) {
        THUMBBUTTON thumb{};
        // The hint is the button's name; it is not shown as a tooltip.
        thumb.dwMask = THB_ICON | THB_FLAGS;
        thumb.iId = static_cast<UINT>(button.id);
        thumb.hIcon = ThumbIcon(button.icon);
        thumb.dwFlags = THBF_ENABLED;
        if (button.hidden) {
            thumb.dwFlags = static_cast<THUMBBUTTONFLAGS>(thumb.dwFlags | THBF_HIDDEN);
        }
        if (button.nonInteractive) {
            thumb.dwFlags = static_cast<THUMBBUTTONFLAGS>(thumb.dwFlags | THBF_NONINTERACTIVE);
        }
        buttons.push_back(thumb);
    }
    if (buttons.empty()) {
        return;
    }
    const UINT count = static_cast<UINT>(buttons.size());
    // The taskbar accepts one add for each button it makes; later changes must be updates. The
    // flag follows the result, so a failed add is tried again at the next Refresh.
    if (buttonsAdded_) {
        taskbar_->ThumbBarUpdateButtons(window_, count, buttons.data());
    } else {
        buttonsAdded_ = SUCCEEDED(taskbar_->ThumbBarAddButtons(window_, count, buttons.data()));
    }
}

bool Win32TaskbarButton::OnMessage(UINT message, WPARAM wParam) {
    if (message == buttonCreated_) {
        buttonsAdded_ = false;
        Refresh(manager_);
        return true;
    }
    // The low word is the iId set in Refresh, so ids must fit in 16 bits: 65537 would come back as
    // 1.
    if (message == WM_COMMAND && HIWORD(wParam) == THBN_CLICKED) {
        manager_.ButtonClick(LOWORD(wParam));
        return true;
    }
    return false;
}

}  // namespace vrbolan
