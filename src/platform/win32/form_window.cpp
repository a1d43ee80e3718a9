#include "platform/win32/form_window.h"

#include <map>

#include "platform/toolkit/application.h"
#include "platform/win32/wide.h"
#include "platform/win32/window_owner.h"

namespace vrbolan {
namespace {

constexpr wchar_t kFormClass[] = L"VrbolanForm";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

std::map<const Form*, HWND>& Windows() {
    static std::map<const Form*, HWND> windows;
    return windows;
}

COLORREF ToColorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

Win32FormWindow::Win32FormWindow(Form& form) : form_(form) {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.lpszClassName = kFormClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    Windows()[&form_] = window_;
    form_.SetPeer(this);
}

Win32FormWindow::~Win32FormWindow() {
    form_.SetPeer(nullptr);
    Windows().erase(&form_);
    DestroyWindow(window_);
    if (background_) {
        DeleteObject(background_);
    }
}

HWND Win32FormWindow::WindowOf(const Form& form) {
    const auto it = Windows().find(&form);
    return it == Windows().end() ? nullptr : it->second;
}

WORD Win32FormWindow::AddChild(CommandHandler handler, void* context) {
    const WORD id = nextId_++;
    children_[id] = {handler, context};
    return id;
}

void Win32FormWindow::Refresh(const Form& form) {
    SetWindowTextW(window_, ToWide(form.Caption()).c_str());
    if (background_) {
        DeleteObject(background_);
    }
    background_ = CreateSolidBrush(ToColorRef(form.Color()));
    RECT frame{0, 0, form.ClientWidth(), form.ClientHeight()};
    AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_CONTROLPARENT);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const bool shown = IsWindowVisible(window_) != FALSE;
    if (form.Visible() && !shown) {
        // Centred on the screen each time it is shown.
        const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window_, SW_SHOWNORMAL);
    } else {
        SetWindowPos(window_, nullptr, 0, 0, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        if (!form.Visible() && shown) {
            ShowWindow(window_, SW_HIDE);
        }
    }
    InvalidateRect(window_, nullptr, TRUE);
}

LRESULT CALLBACK Win32FormWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    auto* self = WindowOwner<Win32FormWindow>(window, message, lParam);
    if (!self || self->window_ != window) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    bool handled = false;
    // No exception crosses into Windows: the application shows it.
    self->form_.App().Barrier()([&] {
        result = self->Handle(message, wParam, lParam);
        handled = true;
    });
    return handled ? result : 0;
}

LRESULT Win32FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            form_.Close();
            return 0;
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(background_);
        case WM_COMMAND: {
            const auto it = children_.find(LOWORD(wParam));
            if (it != children_.end() && lParam != 0) {
                it->second.first(it->second.second, HIWORD(wParam));
            }
            return 0;
        }
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace vrbolan
