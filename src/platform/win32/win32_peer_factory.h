#pragma once

#include "platform/toolkit/peer_factory.h"

namespace vrbolan {

class Win32Application;

// Real windows: a form's top-level window with its controls' child windows,
// the icon in the notification area and the taskbar button's progress.
class Win32PeerFactory : public PeerFactory {
  public:
    explicit Win32PeerFactory(Win32Application& application) : application_(application) {}

    std::unique_ptr<PeerHandle> FormPeers(Form& form, const std::vector<Control*>& controls,
                                          const Form* owner) override;
    std::unique_ptr<PeerHandle> TrayIconPeer(TrayIcon& icon) override;
    std::unique_ptr<PeerHandle> TaskbarPeer(TaskbarManager& manager) override;

  private:
    Win32Application& application_;
};

}  // namespace vrbolan
