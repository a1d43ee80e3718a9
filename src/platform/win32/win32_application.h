#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/win32/message_boxes.h"
#include "platform/win32/win32_timers.h"

namespace vrbolan {

// The real message loop. The application's own window, titled with the
// application's title and never seen itself, carries the program's taskbar
// button (the main form is owned by it), the timers, the tray icon's
// messages and the taskbar's; every window procedure is a barrier for
// exceptions.
class Win32Application : public Application {
  public:
    Win32Application();
    ~Win32Application() override;

    void SetTitle(std::u16string title) override;
    HWND Window() const { return window_; }

    void Run(Form& mainForm) override;
    void RunModal(Form& form) override;
    void BringModalToFront() override;
    void WhilePainting(const std::function<void()>& work) override;
    TimerService& Timers() override { return *timers_; }
    MessageBoxes& WorkerBoxes() override { return workerBoxes_; }

    // Messages of the application's window that a peer answers (the tray
    // icon's callback, the taskbar's notices); true when handled.
    using MessageHook = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;
    void AddHook(MessageHook hook);

  protected:
    BoxAnswer ShowBoxNow(const MessageBoxRequest& request) override;
    std::optional<std::u16string> ChooseFolderNow(const std::u16string& title) override;
    void WakeLoops() override;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool PumpOne();

    HWND window_ = nullptr;
    Form* mainForm_ = nullptr;
    std::unique_ptr<Win32Timers> timers_;
    SystemMessageBoxes workerBoxes_;
    std::vector<MessageHook> hooks_;
};

}  // namespace vrbolan
