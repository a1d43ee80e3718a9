#pragma once

#include <windows.h>

#include "platform/win32/control_window.h"

namespace vrbolan {

// A control the toolkit paints itself, in a child window of its own kind
// (VrbolanLabel, VrbolanProgress, VrbolanGauge, VrbolanPicture,
// VrbolanPictureButton, VrbolanShape, VrbolanBevel). What it does not cover
// shows what lies below it; it paints through a memory bitmap, so refreshing
// it often does not flicker. A label's window text is its caption, a
// progress bar's its percentage, a picture button's its hint.
class Win32PaintedControl : public Win32ChildPeer {
  public:
    Win32PaintedControl(Win32FormWindow& form, Control& control);
    ~Win32PaintedControl() override;
    void Refresh(const Control& control) override;
    bool Windowed() const override { return false; }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;
    void PaintOwn(HDC dc, const RECT& client) const;
    void Click() const;

    HWND tooltip_ = nullptr;
    bool pressed_ = false;
};

}  // namespace vrbolan
