#pragma once

#include <windows.h>

#include <shobjidl.h>

#include "platform/toolkit/taskbar_manager.h"

namespace vrbolan {

class Win32Application;

// The taskbar button of the application's window through ITaskbarList3:
// progress state, value and maximum, and the thumbnail buttons with their
// own icons. Everything is given again when the taskbar makes the button
// anew (the window shown again, Explorer restarted); a click on a thumbnail
// button becomes the manager's click event.
class Win32TaskbarButton : public ControlPeer {
  public:
    Win32TaskbarButton(Win32Application& application, TaskbarManager& manager);
    ~Win32TaskbarButton() override;
    Win32TaskbarButton(const Win32TaskbarButton&) = delete;
    Win32TaskbarButton& operator=(const Win32TaskbarButton&) = delete;

    void Refresh(const Control& control) override;

  private:
    bool OnMessage(UINT message, WPARAM wParam);

    HWND window_;
    TaskbarManager& manager_;
    ITaskbarList3* taskbar_ = nullptr;
    UINT buttonCreated_;
    bool buttonsAdded_ = false;
};

}  // namespace vrbolan
