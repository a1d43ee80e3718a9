#pragma once

#include <windows.h>

#include <map>

#include "platform/toolkit/form.h"

namespace vrbolan {

class Control;

// The top-level window of a form: it mirrors caption, client size, colour
// and visibility, paints the background, and turns the close box and
// control notifications into the form's and the controls' events.
class Win32FormWindow : public FormPeer {
  public:
    explicit Win32FormWindow(Form& form);
    ~Win32FormWindow() override;
    Win32FormWindow(const Win32FormWindow&) = delete;
    Win32FormWindow& operator=(const Win32FormWindow&) = delete;

    void Refresh(const Form& form) override;
    HWND Window() const { return window_; }
    static HWND WindowOf(const Form& form);

    // Child windows report their notifications here (WM_COMMAND by id).
    using CommandHandler = void (*)(void* context, WORD notification);
    WORD AddChild(CommandHandler handler, void* context);

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    Form& form_;
    HWND window_ = nullptr;
    HBRUSH background_ = nullptr;
    std::map<WORD, std::pair<CommandHandler, void*>> children_;
    WORD nextId_ = 100;
};

}  // namespace vrbolan
