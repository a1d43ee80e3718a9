#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/test_socket.h"

namespace vrbolan::testing {

// A relay on 127.0.0.1 to a server on 127.0.0.1:target that passes both
// directions on in pieces of `piece` bytes, each sent on its own after a
// short pause, so that the reader meets messages cut at every place. With
// `cutWhenIdle`, a connection that has been silent that long is cut, unread,
// when the client speaks again: a kept connection the server dropped just as
// the next request went out. Stops when the object goes.
class SplitRelay {
  public:
    SplitRelay(std::uint16_t target, std::size_t piece,
               std::chrono::milliseconds cutWhenIdle = std::chrono::milliseconds::zero());
    ~SplitRelay();
    SplitRelay(const SplitRelay&) = delete;
    SplitRelay& operator=(const SplitRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }

  private:
    void AcceptLoop();
    void Pump(net::Handle client);
    using Clock = std::chrono::steady_clock;
    // Passes on what `from` has sent; false when the connection is to end.
    bool Pass(net::Handle from, net::Handle to, char* buffer, std::size_t size, bool fromClient,
              Clock::time_point& lastActivity);

    std::uint16_t target_;
    std::size_t piece_;
    std::chrono::milliseconds cutWhenIdle_;
    std::atomic<int> connections_{0};
    net::Handle listener_ = net::kInvalid;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace vrbolan::testing
