#include "platform/win32/win32_application.h"

#include <shlobj.h>

#include <exception>
#include <thread>

#include "platform/toolkit/form.h"
#include "platform/win32/form_window.h"
#include "platform/win32/wide.h"
#include "platform/win32/window_owner.h"

namespace vrbolan {
namespace {

constexpr wchar_t kWindowClass[] = L"VrbolanApplication";

// The end request closes dialogs the GUI thread shows at that moment (boxes,
// the folder browser): their own loops would otherwise wait for the user.
BOOL CALLBACK EndBox(HWND window, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0) {
        EndDialog(window, IDNO);
    }
    return TRUE;
}

}  // namespace

Win32Application::Win32Application() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    // A window of no size in the middle of the screen: the taskbar shows its
    // button and restores the program through it.
    window_ =
        CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, L"", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    timers_ = std::make_unique<Win32Timers>(window_);
}

Win32Application::~Win32Application() {
    DestroyWindow(window_);
}

void Win32Application::SetTitle(std::u16string title) {
    SetWindowTextW(window_, ToWide(title).c_str());
    Application::SetTitle(std::move(title));
}

void Win32Application::AddHook(MessageHook hook) {
    hooks_.push_back(std::move(hook));
}

LRESULT CALLBACK Win32Application::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    auto* self = WindowOwner<Win32Application>(window, message, lParam);
    if (!self || !self->window_) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    bool handled = false;
    self->Barrier()([&] {
        result = self->Handle(message, wParam, lParam);
        handled = true;
    });
    return handled ? result : 0;
}

LRESULT Win32Application::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const MessageHook& hook : hooks_) {
        if (hook(message, wParam, lParam)) {
            return 0;
        }
    }
    const HWND main = mainForm_ ? Win32FormWindow::WindowOf(*mainForm_) : nullptr;
    switch (message) {
        case WM_TIMER:
            timers_->OnTimerMessage(wParam);
            return 0;
        case WM_CLOSE:  // "Close window" on the taskbar button
            if (mainForm_) {
                mainForm_->Close();
            }
            return 0;
        case WM_ACTIVATE:
            // Restored from the taskbar: the main form takes over.
            if (LOWORD(wParam) != WA_INACTIVE && main && IsWindowVisible(main)) {
                SetActiveWindow(main);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// One message; false when the queue said WM_QUIT.
bool Win32Application::PumpOne() {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        return false;
    }
    const HWND dialog = GetAncestor(message.hwnd, GA_ROOT);
    if (!dialog || !IsDialogMessageW(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

void Win32Application::Run(Form& mainForm) {
    mainForm_ = &mainForm;
    mainForm.SetMainForm(true);
    mainForm.Show();
    while (!Terminated() && PumpOne()) {
    }
    mainForm_ = nullptr;
}

void Win32Application::RunModal(Form& form) {
    // The other windows of the program wait while a modal form is open.
    std::vector<HWND> disabled;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) {
            if (IsWindowVisible(window) && IsWindowEnabled(window)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&disabled));
    const HWND own = Win32FormWindow::WindowOf(form);
    for (const HWND window : disabled) {
        if (window != own) {
            EnableWindow(window, FALSE);
        }
    }
    while (form.Modal() && !Terminated()) {
        if (!PumpOne()) {
            Terminate();
            PostQuitMessage(0);
        }
    }
    for (const HWND window : disabled) {
        EnableWindow(window, TRUE);
    }
}

// Only paint messages are taken from the queue: the windows stay drawn and
// the thread keeps answering, while clicks, keys, timers and the tray's
// messages wait until the work is done. Messages other threads send are
// served by PeekMessage whatever its filter.
void Win32Application::WhilePainting(const std::function<void()>& work) {
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) {
        work();
        return;
    }
    std::exception_ptr error;
    std::thread helper([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        SetEvent(done);
    });
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (MsgWaitForMultipleObjects(1, &done, FALSE, 100, QS_PAINT | QS_SENDMESSAGE) ==
            WAIT_OBJECT_0) {
            break;
        }
    }
    helper.join();
    CloseHandle(done);
    if (error) {
        std::rethrow_exception(error);
    }
}

void Win32Application::BringModalToFront() {
    // While a box or modal form is open, it is the one enabled window of
    // the thread that shows on the screen.
    HWND modal = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            if (IsWindowVisible(window) && IsWindowEnabled(window)) {
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&modal));
    if (modal) {
        SetForegroundWindow(modal);
    }
}

BoxAnswer Win32Application::ShowBoxNow(const MessageBoxRequest& request) {
    const BoxAnswer answer = workerBoxes_.Show(request);
    // A box the end request closed did not hear from the user.
    return Terminated() ? AnswerWhileEnding(request) : answer;
}

std::optional<std::u16string> Win32Application::ChooseFolderNow(const std::u16string& title) {
    const std::wstring text = ToWide(title);
    BROWSEINFOW browse{};
    browse.hwndOwner = GetActiveWindow();
    browse.lpszTitle = text.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (!chosen) {
        return std::nullopt;
    }
    std::wstring path(32768, L'\0');
    const bool ok = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()),
                                          GPFIDL_DEFAULT) != FALSE;
    CoTaskMemFree(chosen);
    if (!ok || Terminated()) {
        return std::nullopt;
    }
    path.resize(wcslen(path.c_str()));
    return FromWide(path);
}

void Win32Application::WakeLoops() {
    EnumThreadWindows(GetCurrentThreadId(), EndBox, 0);
    PostMessageW(window_, WM_NULL, 0, 0);
}

}  // namespace vrbolan
