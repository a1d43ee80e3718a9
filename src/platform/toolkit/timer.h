#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/toolkit/control.h"

namespace vrbolan {

class Timer;

// Whoever makes timers tick: the Win32 message loop, or a virtual clock in tests.
class TimerService {
  public:
    virtual ~TimerService() = default;
    virtual void Arm(Timer& timer) = 0;  // (re)start: first tick one interval from now
    virtual void Disarm(Timer& timer) = 0;
};

// Ticks every Interval milliseconds while enabled.
class Timer {
  public:
    Timer(HandlerBarrier barrier, TimerService& service, int intervalMs)
        : barrier_(std::move(barrier)), service_(service), interval_(intervalMs) {}
    ~Timer() { service_.Disarm(*this); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::function<void()> OnTimer;
    // Called by the service when the interval has passed.
    void Tick();

  private:
    HandlerBarrier barrier_;
    TimerService& service_;
    int interval_;
    bool enabled_ = false;
};

// Timers on a clock that moves only when the test says so; ticks come in
// the order of their due times.
class VirtualTimers : public TimerService {
  public:
    void Arm(Timer& timer) override;
    void Disarm(Timer& timer) override;
    // Moves the clock on by `ms`, ticking every timer that falls due.
    void Advance(std::int64_t ms);
    std::int64_t Now() const { return now_; }

  private:
    struct Entry {
        Timer* timer;
        std::int64_t due;
    };
    std::vector<Entry> armed_;
    std::int64_t now_ = 0;
};

}  // namespace vrbolan
