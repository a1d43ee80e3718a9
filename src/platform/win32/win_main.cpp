#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "app/program.h"
#include "lookup/lookup_service.h"
#include "platform/os/connectivity.h"
#include "platform/os/known_folders.h"
#include "platform/os/own_path.h"
#include "platform/win32/launching.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32_application.h"
#include "platform/win32/win32_peer_factory.h"
#include "platform/win32/zone_marking.h"

using namespace vrbolan;

// The Windows shell around the program: COM and the common controls, the
// real ports and peers, then the program itself.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    {
        Win32Application application;
        Win32Registry registry;
        SystemPorts ports{&IsOnline,
                          &OwnExecutablePath,
                          &DocumentsFolder,
                          &WindowsFolder,
                          &gethttpdata,
                          registry,
                          &StartProcess,
                          [&application](const std::u16string& file, const std::u16string& params) {
                              ShellOpen(application.Window(), file, params);
                          },
                          &StartIfTrusted,
                          SystemZoneMarking()};
        Win32PeerFactory peers(application);
        Program program(application, ports, peers);
        program.Run();
    }
    CoUninitialize();
    return 0;
}
