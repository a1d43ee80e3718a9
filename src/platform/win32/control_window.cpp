#include "platform/win32/control_window.h"

#include <commctrl.h>

#include "platform/toolkit/picture_controls.h"
#include "platform/toolkit/text_controls.h"
#include "platform/win32/fonts.h"
#include "platform/win32/form_window.h"
#include "platform/win32/painted_control.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

struct Kind {
    const wchar_t* windowClass;
    DWORD style;
};

Kind KindOf(const Control& control) {
    if (dynamic_cast<const CheckBox*>(&control)) {
        return {L"BUTTON", BS_CHECKBOX | WS_TABSTOP};  // not automatic: the model decides
    }
    if (dynamic_cast<const RadioButton*>(&control)) {
        return {L"BUTTON", BS_RADIOBUTTON | WS_TABSTOP};
    }
    if (dynamic_cast<const ComboBox*>(&control)) {
        return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
    }
    return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
}

}  // namespace

Win32ChildPeer::Win32ChildPeer(Win32FormWindow& form, Control& control)
    : form_(form), control_(control) {}

Win32ChildPeer::~Win32ChildPeer() {
    control_.SetPeer(nullptr);
    form_.RemovePeer(this);
    DestroyWindow(window_);
}

void Win32ChildPeer::Attach(HWND window) {
    window_ = window;
    form_.AddPeer(this, &control_);
    control_.SetPeer(this);
}

Win32ControlWindow::Win32ControlWindow(Win32FormWindow& form, Control& control)
    : Win32ChildPeer(form, control) {
    Kind kind = KindOf(control);
    const WORD id = form.AddChild(&Win32ControlWindow::OnCommand, this);
    if (const auto* button = dynamic_cast<const Button*>(&control); button && button->Default()) {
        kind.style = BS_DEFPUSHBUTTON | WS_TABSTOP;
        form.SetDefaultButton(id);
    }
    Attach(CreateWindowExW(0, kind.windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | kind.style, 0, 0,
                           0, 0, form.Window(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr));
}

void Win32ControlWindow::Refresh(const Control& control) {
    RECT place = form_.ScaleBounds(control);
    if (dynamic_cast<const ComboBox*>(&control)) {
        place.bottom += form_.Scale(100);  // room for the open list
    }
    MoveWindow(window_, place.left, place.top, place.right - place.left, place.bottom - place.top,
               TRUE);
    EnableWindow(window_, control.Enabled());
    const auto* captioned = dynamic_cast<const CaptionedControl*>(&control);
    const FontStyle font = captioned ? captioned->Font() : FontStyle{};
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(font, form_.Dpi())), FALSE);
    if (captioned) {
        SetWindowTextW(window_, ToWide(captioned->Caption()).c_str());
    }
    if (const auto* box = dynamic_cast<const CheckBox*>(&control)) {
        SendMessageW(window_, BM_SETCHECK, box->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (const auto* radio = dynamic_cast<const RadioButton*>(&control)) {
        SendMessageW(window_, BM_SETCHECK, radio->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (const auto* combo = dynamic_cast<const ComboBox*>(&control)) {
        SendMessageW(window_, CB_RESETCONTENT, 0, 0);
        for (const auto& item : combo->Items()) {
            SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(item).c_str()));
        }
        SendMessageW(window_, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
    }
    ShowWindow(window_, control.Visible() ? SW_SHOWNA : SW_HIDE);
}

void Win32ControlWindow::OnCommand(void* context, WORD notification) {
    auto* self = static_cast<Win32ControlWindow*>(context);
    Control& control = self->control_;
    if (notification == BN_CLICKED) {
        if (auto* button = dynamic_cast<Button*>(&control)) {
            button->Click();
        } else if (auto* box = dynamic_cast<CheckBox*>(&control)) {
            box->SetChecked(!box->Checked());
        } else if (auto* radio = dynamic_cast<RadioButton*>(&control)) {
            radio->SetChecked(true);
        }
    } else if (notification == CBN_SELCHANGE) {
        if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
            combo->SelectByUser(static_cast<int>(SendMessageW(self->window_, CB_GETCURSEL, 0, 0)));
        }
    }
}

std::unique_ptr<Win32ChildPeer> MakeControlPeer(Win32FormWindow& form, Control& control) {
    const bool windowed =
        (dynamic_cast<const CaptionedControl*>(&control) && !dynamic_cast<const Label*>(&control) &&
         !dynamic_cast<const PictureButton*>(&control)) ||
        dynamic_cast<const ComboBox*>(&control);
    if (windowed) {
        return std::make_unique<Win32ControlWindow>(form, control);
    }
    return std::make_unique<Win32PaintedControl>(form, control);
}

void StackControls(const std::vector<std::unique_ptr<Win32ChildPeer>>& peers) {
    const auto raise = [](const Win32ChildPeer& peer) {
        SetWindowPos(peer.Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    };
    for (const auto& peer : peers) {
        if (!peer->Windowed()) {
            raise(*peer);
        }
    }
    // The first in tab order ends on top, where the dialog manager starts.
    for (auto it = peers.rbegin(); it != peers.rend(); ++it) {
        if ((*it)->Windowed()) {
            raise(**it);
        }
    }
}

}  // namespace vrbolan
