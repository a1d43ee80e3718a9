#pragma once

#include "platform/toolkit/peer_factory.h"

namespace vrbolan::testing {

// Windows that exist only as state, as the native tests drive them.
class NoPeers : public PeerFactory {
  public:
    std::unique_ptr<PeerHandle> FormPeers(Form&, const std::vector<Control*>&,
                                          const Form*) override {
        return nullptr;
    }
    std::unique_ptr<PeerHandle> TrayIconPeer(TrayIcon&) override { return nullptr; }
    std::unique_ptr<PeerHandle> TaskbarPeer(TaskbarManager&) override { return nullptr; }
};

}  // namespace vrbolan::testing
