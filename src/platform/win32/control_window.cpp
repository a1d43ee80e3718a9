#include "platform/win32/control_window.h"

#include <commctrl.h>

#include "platform/toolkit/text_controls.h"
#include "platform/win32/form_window.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

struct Kind {
    const wchar_t* windowClass;
    DWORD style;
};

Kind KindOf(const Control& control) {
    if (dynamic_cast<const Label*>(&control)) {
        return {L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY};
    }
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

HFONT DefaultFont() {
    static const HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          CLEARTYPE_QUALITY, DEFAULT_PITCH, L"MS Sans Serif");
    return font;
}

Win32ControlWindow::Win32ControlWindow(Win32FormWindow& form, Control& control)
    : control_(control) {
    const Kind kind = KindOf(control);
    const WORD id = form.AddChild(&Win32ControlWindow::OnCommand, this);
    window_ = CreateWindowExW(0, kind.windowClass, L"", WS_CHILD | kind.style, 0, 0, 0, 0,
                              form.Window(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
    control_.SetPeer(this);
}

Win32ControlWindow::~Win32ControlWindow() {
    control_.SetPeer(nullptr);
    DestroyWindow(window_);
}

void Win32ControlWindow::Refresh(const Control& control) {
    const Bounds& place = control.Place();
    const int height =
        dynamic_cast<const ComboBox*>(&control) ? place.height * 6 : place.height;  // its list
    MoveWindow(window_, place.left, place.top, place.width, height, TRUE);
    EnableWindow(window_, control.Enabled());
    if (const auto* captioned = dynamic_cast<const CaptionedControl*>(&control)) {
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
        } else if (auto* label = dynamic_cast<Label*>(&control)) {
            label->Click();
        }
    } else if (notification == CBN_SELCHANGE) {
        if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
            combo->SelectByUser(static_cast<int>(SendMessageW(self->window_, CB_GETCURSEL, 0, 0)));
        }
    }
}

}  // namespace vrbolan
