#pragma once

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

#include "platform/toolkit/form.h"

namespace vrbolan {

class Control;
class ControlPeer;

// The top-level window of a form: it mirrors caption, client size, colour
// and visibility, paints the background, and turns the close box and
// control notifications into the form's and the controls' events. Sizes are
// the layout's 96-DPI values scaled to the window's monitor; a move to a
// monitor with another DPI lays everything out again.
class Win32FormWindow : public FormPeer {
  public:
    // `owner` is the application's window for the main form (whose taskbar
    // button it carries), the main form's window for a dialog.
    Win32FormWindow(Form& form, HWND owner);
    ~Win32FormWindow() override;
    Win32FormWindow(const Win32FormWindow&) = delete;
    Win32FormWindow& operator=(const Win32FormWindow&) = delete;

    void Refresh(const Form& form) override;
    void Repaint() override;
    HWND Window() const { return window_; }
    static HWND WindowOf(const Form& form);

    UINT Dpi() const { return dpi_; }
    int Scale(int length96) const { return MulDiv(length96, static_cast<int>(dpi_), 96); }
    RECT ScaleBounds(const Control& control) const;

    // Child windows report their notifications here (WM_COMMAND by id).
    using CommandHandler = void (*)(void* context, WORD notification);
    WORD AddChild(CommandHandler handler, void* context);
    // The child that Enter presses (a dialog's default button).
    void SetDefaultButton(WORD id) { defaultButton_ = id; }
    // Peers that lay themselves out again when the DPI changes.
    void AddPeer(ControlPeer* peer, Control* control);
    void RemovePeer(ControlPeer* peer);

    // Paints into `dc` (set up in `child`'s client coordinates) what lies
    // below `child`: the form's colour and the siblings under it, so that a
    // transparent control shows what it stands on.
    void PaintBelow(HWND child, HDC dc) const;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    SIZE FrameSize() const;

    Form& form_;
    HWND owner_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    HBRUSH background_ = nullptr;
    std::map<WORD, std::pair<CommandHandler, void*>> children_;
    std::vector<std::pair<ControlPeer*, Control*>> peers_;
    WORD nextId_ = 100;
    WORD defaultButton_ = 0;
};

}  // namespace vrbolan
