#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/toolkit/control.h"

namespace vrbolan {

class Win32FormWindow;

// A control's child window on a form. Every control is one, so that other
// programs can read its text (WM_GETTEXT) and press its buttons (BM_CLICK),
// as screen readers and our test robot do. The control owns the state; a
// user's input comes back as the same call code would make.
class Win32ChildPeer : public ControlPeer {
  public:
    Win32ChildPeer(Win32FormWindow& form, Control& control);
    ~Win32ChildPeer() override;
    Win32ChildPeer(const Win32ChildPeer&) = delete;
    Win32ChildPeer& operator=(const Win32ChildPeer&) = delete;

    HWND Window() const { return window_; }
    // A windowed control (button, check box, list) takes the keyboard focus
    // and lies above the ones drawn on the form.
    virtual bool Windowed() const = 0;

  protected:
    // Creates the window, mirrors the state into it and starts listening.
    void Attach(HWND window);

    Win32FormWindow& form_;
    Control& control_;
    HWND window_ = nullptr;
};

// The standard controls: push button, check box, radio button, drop-down list.
class Win32ControlWindow : public Win32ChildPeer {
  public:
    Win32ControlWindow(Win32FormWindow& form, Control& control);
    void Refresh(const Control& control) override;
    bool Windowed() const override { return true; }

  private:
    static void OnCommand(void* self, WORD notification);
};

// The peer that shows `control` on `form`: a standard control or one that
// the toolkit paints itself (labels, pictures, bars, shapes).
std::unique_ptr<Win32ChildPeer> MakeControlPeer(Win32FormWindow& form, Control& control);

// Puts the windows of `peers` into the layout's stacking order: the drawn
// controls in the order given (bottom first) and the windowed ones above
// them all, in tab order as given.
void StackControls(const std::vector<std::unique_ptr<Win32ChildPeer>>& peers);

}  // namespace vrbolan
