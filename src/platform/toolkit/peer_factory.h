#pragma once

#include <memory>
#include <vector>

namespace vrbolan {

class Control;
class Form;
class TaskbarManager;
class TrayIcon;

// Keeps a peer on the screen; releasing it takes the peer away.
class PeerHandle {
  public:
    virtual ~PeerHandle() = default;
};

// The platform's side of the windows. Each call gives the object its peer
// and returns what keeps it; tests use no peers at all.
class PeerFactory {
  public:
    virtual ~PeerFactory() = default;
    // The form's window with its controls' windows, stacked in the order
    // given; `owner` is the form whose window owns this one (none for the
    // main form).
    virtual std::unique_ptr<PeerHandle> FormPeers(Form& form, const std::vector<Control*>& controls,
                                                  const Form* owner) = 0;
    virtual std::unique_ptr<PeerHandle> TrayIconPeer(TrayIcon& icon) = 0;
    virtual std::unique_ptr<PeerHandle> TaskbarPeer(TaskbarManager& manager) = 0;
};

}  // namespace vrbolan
