#pragma once

#include <windows.h>

#include <map>

#include "platform/toolkit/timer.h"

namespace vrbolan {

// Timers of the GUI thread on a message-only window: WM_TIMER ticks them in
// whatever loop runs, modal loops and message boxes included.
class Win32Timers : public TimerService {
  public:
    explicit Win32Timers(HWND window) : window_(window) {}
    void Arm(Timer& timer) override;
    void Disarm(Timer& timer) override;
    // From the window procedure.
    void OnTimerMessage(UINT_PTR id);

  private:
    HWND window_;
    std::map<UINT_PTR, Timer*> timers_;
    UINT_PTR nextId_ = 1;
};

}  // namespace vrbolan
