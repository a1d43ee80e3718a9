#pragma once

#include <functional>
#include <string>

namespace vrbolan {

class Control;

// The Win32 object that shows a control. The control calls Refresh after
// every change of its state; a peer only mirrors, it decides nothing.
class ControlPeer {
  public:
    virtual ~ControlPeer() = default;
    virtual void Refresh(const Control& control) = 0;
};

// Runs an event handler; an error that escapes it goes to the application's
// error box instead of unwinding into the caller (a window procedure, a timer).
using HandlerBarrier = std::function<void(const std::function<void()>&)>;

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
};

// A control's state without a window: visible, enabled, place. Tests drive
// it directly; on Windows a peer shows it and feeds user input back.
class Control {
  public:
    explicit Control(HandlerBarrier barrier, Bounds bounds = {})
        : barrier_(std::move(barrier)), bounds_(bounds) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const Bounds& Place() const { return bounds_; }
    void SetPlace(Bounds bounds);
    // The pointer over the control: the arrow, or the hand of a link.
    bool HandCursor() const { return handCursor_; }
    void SetHandCursor(bool hand);

    void SetPeer(ControlPeer* peer);

  protected:
    void Changed() const;
    void Raise(const std::function<void()>& handler) const;
    // A change made from code: the handler runs inside the code that made
    // it, so its error ends that code too (and reaches that code's barrier).
    void RaiseInCaller(const std::function<void()>& handler) const;
    // A user's click: a disabled or hidden control ignores it.
    void RaiseClick(const std::function<void()>& handler) const;

  private:
    HandlerBarrier barrier_;
    Bounds bounds_;
    bool visible_ = true;
    bool enabled_ = true;
    bool handCursor_ = false;
    ControlPeer* peer_ = nullptr;
};

}  // namespace vrbolan
