/*
 * Setters store a value and call Changed, which hands the whole control to the peer when there is
 * one. Events run the other way: RaiseClick adds a visible-and-enabled test to Raise, which
 * prefers the barrier, while RaiseInCaller bypasses it.
 */
#include "platform/toolkit/control.h"

namespace vrbolan {

void Control::SetVisible(bool visible) {
    if (visible_ != visible) {
        visible_ = visible;
        Changed();
    }
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        Changed();
    }
}

void Control::SetPlace(Bounds bounds) {
    bounds_ = bounds;
    Changed();
}

void Control::SetHandCursor(bool hand) {
    handCursor_ = hand;
    Changed();
}

// Refreshes at once, so a peer attached late still picks up the state set before it.
void Control::SetPeer(ControlPeer* peer) {
    peer_ = peer;
    Changed();
}

void Control::Changed() const {
    if (peer_) {
        peer_->Refresh(*this);
    }
}

void Control::Raise(const std::function<void()>& handler) const {
    if (!handler) {
        return;
    }
    if (barrier_) {
        barrier_(handler);
    } else {
        handler();
    }
}

void Control::RaiseInCaller(const std::function<void()>& handler) const {
    if (handler) {
        handler();
    }
}

void Control::RaiseClick(const std::function<void()>& handler) const {
    if (visible_ && enabled_) {
        Raise(handler);
    }
}

}  // namespace vrbolan
