#pragma once

#include <cstdint>
#include <stdexcept>

#include "support/test_socket.h"

namespace vrbolan::testing {

// A port on 127.0.0.1 that refuses every connection for as long as this
// lives. It stays bound, so no server of this or another test can take the
// number the way it could once a closed server gave it back.
class ClosedPort {
  public:
    ClosedPort() : socket_(net::Bind(port_)) {
        // Port 0 would be refused as an address, not as a connection.
        if (socket_ == net::kInvalid) {
            throw std::runtime_error("no port on 127.0.0.1 could be bound");
        }
    }
    ~ClosedPort() { net::Close(socket_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t Port() const { return port_; }

  private:
    std::uint16_t port_ = 0;
    net::Handle socket_;
};

}  // namespace vrbolan::testing
