#include "support/split_relay.h"

#include <algorithm>
#include <string_view>

namespace vrbolan::testing {

SplitRelay::SplitRelay(std::uint16_t target, std::size_t piece,
                       std::chrono::milliseconds cutWhenIdle)
    : target_(target), piece_(piece), cutWhenIdle_(cutWhenIdle) {
    listener_ = net::Listen(port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

SplitRelay::~SplitRelay() {
    stop_.store(true);
    acceptor_.join();
    for (auto& pump : pumps_) {
        pump.join();
    }
    net::Close(listener_);
}

void SplitRelay::AcceptLoop() {
    while (!stop_.load()) {
        const net::Handle client = net::Accept(listener_, 50);
        if (client != net::kInvalid) {
            ++connections_;
            pumps_.emplace_back([this, client] { Pump(client); });
        }
    }
}

void SplitRelay::Pump(net::Handle client) {
    const net::Handle server = net::Connect(target_);
    std::vector<char> buffer(64 * 1024);
    auto lastActivity = Clock::now();
    while (server != net::kInvalid && !stop_.load() &&
           Pass(client, server, buffer.data(), buffer.size(), true, lastActivity) &&
           Pass(server, client, buffer.data(), buffer.size(), false, lastActivity)) {
    }
    if (server != net::kInvalid) {
        net::Close(server);
    }
    net::Close(client);
}

bool SplitRelay::Pass(net::Handle from, net::Handle to, char* buffer, std::size_t size,
                      bool fromClient, Clock::time_point& lastActivity) {
    const long n = net::Receive(from, buffer, size, 1);
    if (n == -1) {
        return true;  // nothing came
    }
    if (n <= 0) {
        return false;
    }
    if (fromClient && cutWhenIdle_ > std::chrono::milliseconds::zero() &&
        Clock::now() - lastActivity >= cutWhenIdle_) {
        return false;
    }
    lastActivity = Clock::now();
    std::string_view data(buffer, static_cast<std::size_t>(n));
    while (!data.empty()) {
        const std::size_t take = std::min(piece_, data.size());
        if (!net::SendAll(to, data.substr(0, take), stop_)) {
            return false;
        }
        data.remove_prefix(take);
        // Long enough for the piece to reach the reader on its own.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

}  // namespace vrbolan::testing
