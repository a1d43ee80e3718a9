#include "platform/win32/win32_application.h"

#include "platform/toolkit/form.h"
#include "platform/win32/form_window.h"
#include "platform/win32/window_owner.h"

namespace vrbolan {
namespace {

constexpr wchar_t kWindowClass[] = L"VrbolanApplication";

// The end request closes message boxes the GUI thread shows at that moment:
// their own loops would otherwise wait for the user.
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
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    timers_ = std::make_unique<Win32Timers>(window_);
}

Win32Application::~Win32Application() {
    DestroyWindow(window_);
}

LRESULT CALLBACK Win32Application::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    auto* self = WindowOwner<Win32Application>(window, message, lParam);
    if (message == WM_TIMER && self) {
        self->Barrier()([&] { self->timers_->OnTimerMessage(wParam); });
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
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
    mainForm.SetMainForm(true);
    mainForm.Show();
    while (!Terminated() && PumpOne()) {
    }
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

BoxAnswer Win32Application::ShowBoxNow(const MessageBoxRequest& request) {
    return workerBoxes_.Show(request);
}

void Win32Application::WakeLoops() {
    EnumThreadWindows(GetCurrentThreadId(), EndBox, 0);
    PostMessageW(window_, WM_NULL, 0, 0);
}

}  // namespace vrbolan
