#pragma once

#include <windows.h>

#include <memory>

#include "platform/toolkit/application.h"
#include "platform/win32/message_boxes.h"
#include "platform/win32/win32_timers.h"

namespace vrbolan {

// The real message loop. A hidden message-only window carries the timers
// and the wake-ups; every window procedure is a barrier for exceptions.
class Win32Application : public Application {
  public:
    Win32Application();
    ~Win32Application() override;

    // Makes `mainForm` visible (its show handler first) and dispatches
    // messages until the end is requested.
    void Run(Form& mainForm);
    void RunModal(Form& form) override;
    TimerService& Timers() override { return *timers_; }
    MessageBoxes& WorkerBoxes() override { return workerBoxes_; }

  protected:
    BoxAnswer ShowBoxNow(const MessageBoxRequest& request) override;
    void WakeLoops() override;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool PumpOne();

    HWND window_ = nullptr;
    std::unique_ptr<Win32Timers> timers_;
    SystemMessageBoxes workerBoxes_;
};

}  // namespace vrbolan
