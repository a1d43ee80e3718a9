#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/test_socket.h"

namespace vrbolan::testing {

// A relay on 127.0.0.1 to a server on 127.0.0.1:target that passes both
// directions on in pieces of `piece` bytes, each sent on its own after a
// short pause, so that the reader meets messages cut at every place. Stops
// when the object goes.
class SplitRelay {
  public:
    SplitRelay(std::uint16_t target, std::size_t piece);
    ~SplitRelay();
    SplitRelay(const SplitRelay&) = delete;
    SplitRelay& operator=(const SplitRelay&) = delete;

    std::uint16_t Port() const { return port_; }

  private:
    void AcceptLoop();
    void Pump(net::Handle client);
    bool Pass(net::Handle from, net::Handle to, char* buffer, std::size_t size);

    std::uint16_t target_;
    std::size_t piece_;
    net::Handle listener_ = net::kInvalid;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace vrbolan::testing
