#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The few socket calls the loopback test server needs, one file per platform.
namespace vrbolan::testing::net {

using Handle = std::intptr_t;
constexpr Handle kInvalid = -1;

// A socket bound to 127.0.0.1 with a port the system picks, not listening:
// connections to it are refused, and no other socket can take the port.
Handle Bind(std::uint16_t& port);
// A listening socket on 127.0.0.1 with a port the system picks, and room
// for `backlog` connections not yet accepted.
Handle Listen(std::uint16_t& port, int backlog = 64);
// A connection to 127.0.0.1:port, or kInvalid.
Handle Connect(std::uint16_t port);
// A new connection, or kInvalid when none came within the time.
Handle Accept(Handle listener, int timeoutMs);
// Bytes read; 0 when the peer closed; -1 on time-out; -2 on error.
long Receive(Handle socket, char* buffer, std::size_t size, int timeoutMs);
// Sends everything unless the peer goes or `stop` is set: never blocks for
// longer than a slice, since a blocked send is not always woken by Shutdown()
// (under Wine).
bool SendAll(Handle socket, std::string_view data, const std::atomic<bool>& stop);
// Whether the peer closed or reset the connection, waiting up to the time
// for it; bytes it sent meanwhile (a next request) are left to be read.
bool PeerGone(Handle socket, int timeoutMs);
// Wakes a thread blocked on the socket; the socket stays to be closed.
void Shutdown(Handle socket);
// Closes at once; with `reset` the peer sees a reset instead of an orderly end.
void Close(Handle socket, bool reset = false);

}  // namespace vrbolan::testing::net
