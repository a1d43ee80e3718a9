#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <vector>

#include "platform/os/known_folders.h"
#include "platform/win32/control_window.h"
#include "platform/win32/form_window.h"
#include "platform/win32/win32_application.h"
#include "session/download_session.h"
#include "ui/unit1.h"

using namespace vrbolan;

// The program's entry: the session, the application titled for the taskbar
// and the boxes, the main window, the action dialog, the message loop. The
// objects end in reverse order; the main window's end waits for the worker.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    DownloadSession session;
    session.DownloadDirSetting.Set(DocumentsFolder());
    Win32Application application;
    application.SetTitle(u"Vrbolan akcelerátor");

    TFrmMain FrmMain(application, session);
    Win32FormWindow mainWindow(FrmMain);
    std::vector<std::unique_ptr<Win32ControlWindow>> mainControls;
    for (Control* control : FrmMain.Controls()) {
        mainControls.push_back(std::make_unique<Win32ControlWindow>(mainWindow, *control));
    }
    Form FrmSave(application);
    Win32FormWindow saveWindow(FrmSave);

    application.Run(FrmMain);
    return 0;
}
