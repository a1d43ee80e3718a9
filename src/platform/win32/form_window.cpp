#include "platform/win32/form_window.h"

#include <algorithm>
#include <map>

#include "platform/toolkit/application.h"
#include "platform/toolkit/control.h"
#include "platform/win32/fonts.h"
#include "platform/win32/wide.h"
#include "platform/win32/window_owner.h"

namespace vrbolan {
namespace {

constexpr wchar_t kFormClass[] = L"VrbolanForm";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

std::map<const Form*, HWND>& Windows() {
    static std::map<const Form*, HWND> windows;
    return windows;
}

}  // namespace

Win32FormWindow::Win32FormWindow(Form& form, HWND owner) : form_(form), owner_(owner) {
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
                        100, 100, owner, nullptr, GetModuleHandleW(nullptr), this);
    dpi_ = GetDpiForWindow(window_);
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

RECT Win32FormWindow::ScaleBounds(const Control& control) const {
    const Bounds& b = control.Place();
    return {Scale(b.left), Scale(b.top), Scale(b.left + b.width), Scale(b.top + b.height)};
}

WORD Win32FormWindow::AddChild(CommandHandler handler, void* context) {
    const WORD id = nextId_++;
    children_[id] = {handler, context};
    return id;
}

void Win32FormWindow::AddPeer(ControlPeer* peer, Control* control) {
    peers_.emplace_back(peer, control);
}

void Win32FormWindow::RemovePeer(ControlPeer* peer) {
    std::erase_if(peers_, [peer](const auto& entry) { return entry.first == peer; });
}

// The window's size for the form's client size at the current DPI. The
// frame is measured on the window as it stands rather than computed for the
// DPI, since the system may draw the frame at another scale than the client.
SIZE Win32FormWindow::FrameSize() const {
    RECT window, client;
    GetWindowRect(window_, &window);
    GetClientRect(window_, &client);
    return {Scale(form_.ClientWidth()) + (window.right - window.left) - client.right,
            Scale(form_.ClientHeight()) + (window.bottom - window.top) - client.bottom};
}

void Win32FormWindow::Refresh(const Form& form) {
    SetWindowTextW(window_, ToWide(form.Caption()).c_str());
    const DWORD style = kStyle | (form.MinimizeBox() ? WS_MINIMIZEBOX : 0);
    if ((static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)) & WS_MINIMIZEBOX) !=
        (style & WS_MINIMIZEBOX)) {
        SetWindowLongPtrW(window_, GWL_STYLE,
                          (GetWindowLongPtrW(window_, GWL_STYLE) & ~WS_MINIMIZEBOX) | style);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    if (background_) {
        DeleteObject(background_);
    }
    background_ = CreateSolidBrush(ToColorRef(form.Color()));
    const SIZE size = FrameSize();
    const bool shown = IsWindowVisible(window_) != FALSE;
    // The main form's taskbar button is its owner's: it comes and goes with
    // the form.
    if (form.IsMainForm() && owner_) {
        ShowWindow(owner_, form.Visible() ? SW_SHOWNA : SW_HIDE);
    }
    if (form.Visible() && !shown) {
        // A dialog that opens while its owner is hidden (the start-up
        // sequence runs before the main window shows) needs a taskbar
        // button of its own, or a user who clicks elsewhere loses it.
        const LONG_PTR extended = GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~WS_EX_APPWINDOW;
        const bool alone = !form.IsMainForm() && owner_ && !IsWindowVisible(owner_);
        SetWindowLongPtrW(window_, GWL_EXSTYLE, extended | (alone ? WS_EX_APPWINDOW : 0));
        // Centred on the screen it appears on, each time it is shown.
        MONITORINFO monitor{sizeof monitor, {}, {}, 0};
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        const int left = work.left + (work.right - work.left - size.cx) / 2;
        const int top = work.top + (work.bottom - work.top - size.cy) / 2;
        SetWindowPos(window_, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window_, SW_SHOWNORMAL);
    } else {
        SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        if (!form.Visible() && shown) {
            ShowWindow(window_, SW_HIDE);
        }
    }
    InvalidateRect(window_, nullptr, TRUE);
}

void Win32FormWindow::Repaint() {
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32FormWindow::PaintBelow(HWND child, HDC dc) const {
    RECT client;
    GetClientRect(child, &client);
    FillRect(dc, &client, background_);
    std::vector<HWND> below;
    for (HWND sibling = GetWindow(child, GW_HWNDNEXT); sibling;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        below.push_back(sibling);
    }
    RECT mine;
    GetWindowRect(child, &mine);
    // From the bottom up, each in its own place relative to `child`.
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        RECT theirs, overlap;
        GetWindowRect(*it, &theirs);
        if (!IsWindowVisible(*it) || !IntersectRect(&overlap, &mine, &theirs)) {
            continue;
        }
        POINT origin;
        SetViewportOrgEx(dc, theirs.left - mine.left, theirs.top - mine.top, &origin);
        SendMessageW(*it, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    }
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
        case WM_SYSCOMMAND:
            // Minimising the main form minimises the window that carries the
            // taskbar button; the form goes and comes back with it.
            if ((wParam & 0xFFF0) == SC_MINIMIZE && form_.IsMainForm() && owner_) {
                ShowWindow(owner_, SW_MINIMIZE);
                return 0;
            }
            return DefWindowProcW(window_, message, wParam, lParam);
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            // The place Windows suggests, then the size measured again, in
            // case the frame changed its scale on the way.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            const SIZE size = FrameSize();
            SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
            for (const auto& [peer, control] : peers_) {
                peer->Refresh(*control);
            }
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        }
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
        case DM_GETDEFID:
            // Enter presses the default button; without one it does nothing.
            return defaultButton_ ? MAKELRESULT(defaultButton_, DC_HASDEFID) : 0;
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
