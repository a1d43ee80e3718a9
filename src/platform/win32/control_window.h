#pragma once

#include <windows.h>

#include "platform/toolkit/control.h"

namespace vrbolan {

class Win32FormWindow;

// A control shown as a child window that other programs can read (WM_GETTEXT)
// and press (BM_CLICK), as screen readers and our test robot do. The control
// owns the state; a user's input comes back as the same call code would make.
class Win32ControlWindow : public ControlPeer {
  public:
    Win32ControlWindow(Win32FormWindow& form, Control& control);
    ~Win32ControlWindow() override;
    Win32ControlWindow(const Win32ControlWindow&) = delete;
    Win32ControlWindow& operator=(const Win32ControlWindow&) = delete;

    void Refresh(const Control& control) override;
    HWND Window() const { return window_; }

  private:
    static void OnCommand(void* self, WORD notification);

    Control& control_;
    HWND window_ = nullptr;
};

// The program's default face: "MS Sans Serif" 8 point (11 pixels at 96 DPI).
HFONT DefaultFont();

}  // namespace vrbolan
