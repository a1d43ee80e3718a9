#include "platform/win32/tray_icon_peer.h"

#include <shellapi.h>

#include <string>

#include "platform/win32/wide.h"
#include "platform/win32/win32_application.h"

namespace vrbolan {
namespace {

template <std::size_t N>
void CopyText(wchar_t (&field)[N], const std::u16string& text) {
    const std::wstring wide = ToWide(text);
    lstrcpynW(field, wide.c_str(), static_cast<int>(N));
}

DWORD InfoFlags(TrayIcon::BalloonIcon icon) {
    switch (icon) {
        case TrayIcon::BalloonIcon::kInformation:
            return NIIF_INFO;
        case TrayIcon::BalloonIcon::kWarning:
            return NIIF_WARNING;
        case TrayIcon::BalloonIcon::kError:
            return NIIF_ERROR;
        case TrayIcon::BalloonIcon::kNone:
            break;
    }
    return NIIF_NONE;
}

}  // namespace

Win32TrayIcon::Win32TrayIcon(Win32Application& application, TrayIcon& icon)
    : window_(application.Window()),
      icon_(icon),
      image_(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                           IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                           GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR))),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
    application.AddHook(
        [this](UINT message, WPARAM, LPARAM lParam) { return OnMessage(message, lParam); });
    icon_.SetPeer(this);
}

Win32TrayIcon::~Win32TrayIcon() {
    icon_.SetPeer(nullptr);
    if (added_) {
        NOTIFYICONDATAW data = Data();
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    DestroyIcon(image_);
}

NOTIFYICONDATAW Win32TrayIcon::Data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = 1;
    return data;
}

void Win32TrayIcon::Refresh(const Control&) {
    NOTIFYICONDATAW data = Data();
    if (!icon_.Visible()) {
        if (added_) {
            Shell_NotifyIconW(NIM_DELETE, &data);
            added_ = false;
        }
        return;
    }
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = image_;
    CopyText(data.szTip, icon_.Hint());
    if (!added_) {
        added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    } else {
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    if (icon_.BalloonsShown() != balloonsShown_) {
        balloonsShown_ = icon_.BalloonsShown();
        data.uFlags = NIF_INFO;
        CopyText(data.szInfo, icon_.BalloonText());
        CopyText(data.szInfoTitle, icon_.BalloonTitle());
        data.dwInfoFlags = InfoFlags(icon_.BalloonFlags());
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
}

bool Win32TrayIcon::OnMessage(UINT message, LPARAM lParam) {
    if (message == taskbarCreated_) {
        added_ = false;  // a new Explorer: the icon is to be added again
        Refresh(icon_);
        return false;  // the taskbar button wants to know as well
    }
    if (message != kCallbackMessage) {
        return false;
    }
    switch (LOWORD(lParam)) {
        case WM_LBUTTONDBLCLK:
            icon_.DblClick();
            break;
        case NIN_BALLOONUSERCLICK:
            icon_.BalloonClick();
            break;
        default:
            break;
    }
    return true;
}

}  // namespace vrbolan
