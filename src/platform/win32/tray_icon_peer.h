#pragma once

#include <windows.h>

#include <shellapi.h>

#include "platform/toolkit/tray_icon.h"

namespace vrbolan {

class Win32Application;

// The tray icon in the notification area (Shell_NotifyIconW, version 4),
// with the program's icon. Its messages come to the application's window;
// a double click and a click on a balloon become the icon's events. The icon
// comes back when Explorer restarts and leaves the area with this object.
class Win32TrayIcon : public ControlPeer {
  public:
    Win32TrayIcon(Win32Application& application, TrayIcon& icon);
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    void Refresh(const Control& control) override;

    // The callback message, as a test robot posts it too.
    static constexpr UINT kCallbackMessage = WM_APP + 1;

  private:
    NOTIFYICONDATAW Data() const;
    bool OnMessage(UINT message, LPARAM lParam);

    HWND window_;
    TrayIcon& icon_;
    HICON image_;
    UINT taskbarCreated_;
    bool added_ = false;
    int balloonsShown_ = 0;
};

}  // namespace vrbolan
