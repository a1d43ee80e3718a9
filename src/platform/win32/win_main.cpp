#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <memory>
#include <vector>

#include "platform/os/known_folders.h"
#include "platform/win32/control_window.h"
#include "platform/win32/form_window.h"
#include "platform/win32/taskbar_button.h"
#include "platform/win32/tray_icon_peer.h"
#include "platform/win32/win32_application.h"
#include "session/download_session.h"
#include "ui/unit1.h"

using namespace vrbolan;

namespace {

// The windows of a form's controls, stacked as the layout says.
std::vector<std::unique_ptr<Win32ChildPeer>> ShowControls(Win32FormWindow& window,
                                                          const std::vector<Control*>& controls) {
    std::vector<std::unique_ptr<Win32ChildPeer>> peers;
    for (Control* control : controls) {
        peers.push_back(MakeControlPeer(window, *control));
    }
    StackControls(peers);
    return peers;
}

}  // namespace

// The program's entry: the session, the application titled for the taskbar
// and the boxes, the main window, the action dialog, the message loop. The
// objects end in reverse order: the dialog, the main window's peers (the
// tray icon leaves the notification area), then the main window, whose end
// stops the worker and waits for it; the worker's connection is aborted
// first, so that wait does not depend on the server.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    {
        DownloadSession session;
        session.DownloadDirSetting.Set(DocumentsFolder());
        Win32Application application;
        application.SetTitle(u"Vrbolan akcelerátor");

        TFrmMain FrmMain(application, session);
        Win32FormWindow mainWindow(FrmMain, application.Window());
        const auto mainControls = ShowControls(mainWindow, FrmMain.Controls());
        Win32TrayIcon trayIcon(application, FrmMain.TrayIcon1);
        Win32TaskbarButton taskbarButton(application, FrmMain.fspTaskbarMgr);
        Form FrmSave(application);
        Win32FormWindow saveWindow(FrmSave, mainWindow.Window());

        application.Run(FrmMain);
    }
    CoUninitialize();
    return 0;
}
