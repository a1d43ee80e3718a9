// A small robot that drives the program's windows from another process, as
// a user would, for the end-to-end tests. One command per run:
//   robot wait TITLE [SECONDS]          waits until a top-level window has TITLE
//   robot gone TITLE [SECONDS]          waits until no window has TITLE
//   robot controls TITLE                prints "class|id|text" of each child
//   robot text TITLE CLASS INDEX        prints the text of the INDEX-th child of CLASS
//   robot click TITLE TEXT              presses the button with TEXT (posted)
//   robot press TITLE CLASS INDEX       clicks the INDEX-th child of CLASS (posted)
//   robot key TITLE TEXT enter|escape   the key, typed while the control with TEXT has
//                                       the focus, as the window's loop receives it
//   robot checked TITLE TEXT            prints 1 when the check box or radio button with
//                                       TEXT is checked, else 0
//   robot close TITLE                   posts WM_CLOSE
//   robot box TEXT-PART BUTTON-ID       answers the message box whose text holds TEXT-PART
//   robot boxes                         prints the text of each open message box
//   robot select TITLE INDEX            picks item INDEX of the drop-down list, as a user does
//   robot thumb TITLE ID                clicks thumbnail button ID of the taskbar button of
//                                       the program whose application window has TITLE
//   robot balloon TEXT-PART [SECONDS]   waits until a tray balloon shows TEXT-PART
//   robot client TITLE                  prints "left top width height" of its client area
//                                       on the screen
//   robot tray TITLE dblclick|balloon   acts on the tray icon of the program whose
//                                       application window has TITLE, as the shell
//                                       reports a double click or a balloon click
// Exit 0 when done, 1 when the window or control was not found in time.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, nullptr);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

void Print(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    std::fputs(utf8.c_str(), stdout);
    std::fputs("\n", stdout);
}

std::vector<HWND> TopLevel() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND FindTitle(const std::wstring& title) {
    for (HWND window : TopLevel()) {
        if (IsWindowVisible(window) && TextOf(window) == title) {
            return window;
        }
    }
    return nullptr;
}

template <class Condition>
bool WaitFor(double seconds, Condition condition) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!condition()) {
        if (GetTickCount64() > end) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: see robot.cpp\n", stderr);
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"boxes") {
        for (HWND window : TopLevel()) {
            HWND text = GetDlgItem(window, 0xFFFF);
            if (ClassOf(window) == L"#32770" && IsWindowVisible(window) && text) {
                Print(TextOf(text));
            }
        }
        return 0;
    }
    if (argc < 3) {
        std::fputs("usage: see robot.cpp\n", stderr);
        return 2;
    }
    const std::wstring title = argv[2];
    const double seconds =
        argc > 3 && (command == L"wait" || command == L"gone" || command == L"balloon")
            ? _wtof(argv[3])
            : 10;
    if (command == L"wait") {
        return WaitFor(seconds, [&] { return FindTitle(title) != nullptr; }) ? 0 : 1;
    }
    if (command == L"balloon") {
        return WaitFor(seconds,
                       [&] {
                           for (HWND window : TopLevel()) {
                               if (IsWindowVisible(window) &&
                                   ClassOf(window) == L"tooltips_class32" &&
                                   TextOf(window).find(title) != std::wstring::npos) {
                                   return true;
                               }
                           }
                           return false;
                       })
                   ? 0
                   : 1;
    }
    if (command == L"gone") {
        return WaitFor(seconds, [&] { return FindTitle(title) == nullptr; }) ? 0 : 1;
    }
    if ((command == L"tray" || command == L"thumb") && argc > 3) {
        const HWND application = FindWindowW(L"VrbolanApplication", title.c_str());
        const std::wstring what = argv[3];
        if (command == L"thumb") {
            constexpr WORD kThumbClicked = 0x1800;  // THBN_CLICKED
            return application && PostMessageW(application, WM_COMMAND,
                                               MAKEWPARAM(_wtoi(argv[3]), kThumbClicked), 0)
                       ? 0
                       : 1;
        }
        // The shell's callback: version 4 puts the event in the low word.
        constexpr UINT kTrayCallback = WM_APP + 1;
        const WORD event = what == L"balloon" ? 0x405 /* NIN_BALLOONUSERCLICK */ : WM_LBUTTONDBLCLK;
        if (!application || (what != L"balloon" && what != L"dblclick")) {
            return 1;
        }
        PostMessageW(application, kTrayCallback, 0, MAKELPARAM(event, 1));
        return 0;
    }
    if (command == L"box" && argc > 3) {
        const int button = _wtoi(argv[3]);
        HWND box = nullptr;
        const bool found = WaitFor(10, [&] {
            for (HWND window : TopLevel()) {
                if (ClassOf(window) == L"#32770" && IsWindowVisible(window)) {
                    HWND text = GetDlgItem(window, 0xFFFF);
                    if (text && TextOf(text).find(title) != std::wstring::npos) {
                        box = window;
                        return true;
                    }
                }
            }
            return false;
        });
        if (!found) {
            return 1;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        return 0;
    }
    HWND window = nullptr;
    if (!WaitFor(10, [&] { return (window = FindTitle(title)) != nullptr; })) {
        return 1;
    }
    if (command == L"close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"client") {
        RECT client;
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        Print(std::to_wstring(origin.x) + L" " + std::to_wstring(origin.y) + L" " +
              std::to_wstring(client.right) + L" " + std::to_wstring(client.bottom));
        return 0;
    }
    if (command == L"controls") {
        for (HWND child : Children(window)) {
            Print(ClassOf(child) + L"|" + std::to_wstring(GetDlgCtrlID(child)) + L"|" +
                  TextOf(child));
        }
        return 0;
    }
    if (command == L"text" && argc > 4) {
        int index = _wtoi(argv[4]);
        for (HWND child : Children(window)) {
            if (ClassOf(child) == argv[3] && index-- == 0) {
                Print(TextOf(child));
                return 0;
            }
        }
        return 1;
    }
    if (command == L"select" && argc > 3) {
        for (HWND child : Children(window)) {
            if (ClassOf(child) == L"ComboBox") {
                SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(_wtoi(argv[3])), 0);
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(child));
                return 0;
            }
        }
        return 1;
    }
    if (command == L"press" && argc > 4) {
        int index = _wtoi(argv[4]);
        for (HWND child : Children(window)) {
            if (ClassOf(child) == argv[3] && index-- == 0) {
                PostMessageW(child, BM_CLICK, 0, 0);
                return 0;
            }
        }
        return 1;
    }
    if (command == L"key" && argc > 4) {
        const std::wstring key = argv[4];
        const WPARAM code = key == L"enter" ? VK_RETURN : key == L"escape" ? VK_ESCAPE : 0;
        for (HWND child : Children(window)) {
            if (code && TextOf(child) == argv[3]) {
                PostMessageW(child, WM_KEYDOWN, code, 1);
                PostMessageW(child, WM_KEYUP, code, 0xC0000001);
                return 0;
            }
        }
        return 1;
    }
    if (command == L"checked" && argc > 3) {
        for (HWND child : Children(window)) {
            if (TextOf(child) == argv[3]) {
                Print(SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0");
                return 0;
            }
        }
        return 1;
    }
    if (command == L"click" && argc > 3) {
        for (HWND child : Children(window)) {
            if (TextOf(child) == argv[3]) {
                if (!IsWindowEnabled(child)) {
                    return 1;
                }
                PostMessageW(child, BM_CLICK, 0, 0);
                return 0;
            }
        }
        return 1;
    }
    std::fputs("unknown command\n", stderr);
    return 2;
}
