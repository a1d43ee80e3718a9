#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "support/test_socket.h"

namespace vrbolan::testing::net {
namespace {

SOCKET S(Handle h) {
    return static_cast<SOCKET>(h);
}

void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Sends wait in slices instead of blocking.
void MakeNonBlocking(SOCKET s) {
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
}

}  // namespace

Handle Bind(std::uint16_t& port) {
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return kInvalid;
    }
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return static_cast<Handle>(s);
}

Handle Listen(std::uint16_t& port, int backlog) {
    const Handle s = Bind(port);
    if (s != kInvalid && listen(S(s), backlog) != 0) {
        closesocket(S(s));
        return kInvalid;
    }
    return s;
}

Handle Accept(Handle listener, int timeoutMs) {
    WSAPOLLFD p{S(listener), POLLRDNORM, 0};
    if (WSAPoll(&p, 1, timeoutMs) <= 0) {
        return kInvalid;
    }
    const SOCKET s = accept(S(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        return kInvalid;
    }
    MakeNonBlocking(s);
    return static_cast<Handle>(s);
}

Handle Connect(std::uint16_t port) {
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return kInvalid;
    }
    MakeNonBlocking(s);
    return static_cast<Handle>(s);
}

long Receive(Handle socket, char* buffer, std::size_t size, int timeoutMs) {
    WSAPOLLFD p{S(socket), POLLRDNORM, 0};
    const int r = WSAPoll(&p, 1, timeoutMs);
    if (r == 0) {
        return -1;
    }
    if (r < 0) {
        return -2;
    }
    const int n = recv(S(socket), buffer, static_cast<int>(size), 0);
    return n < 0 ? -2 : n;
}

bool PeerGone(Handle socket, int timeoutMs) {
    WSAPOLLFD p{S(socket), POLLRDNORM, 0};
    if (WSAPoll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char byte = 0;
    const int n = recv(S(socket), &byte, 1, MSG_PEEK);
    if (n > 0) {
        // A request waits: the peer is there; the rest of the time passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    return n == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
}

bool SendAll(Handle socket, std::string_view data, const std::atomic<bool>& stop) {
    while (!data.empty() && !stop.load()) {
        WSAPOLLFD p{S(socket), POLLWRNORM, 0};
        if (WSAPoll(&p, 1, 50) <= 0) {
            continue;
        }
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
        const int n = send(S(socket), data.data(), chunk, 0);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return data.empty();
}

void Shutdown(Handle socket) {
    shutdown(S(socket), SD_BOTH);
}

void Close(Handle socket, bool reset) {
    if (reset) {
        linger l{1, 0};
        setsockopt(S(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    closesocket(S(socket));
}

}  // namespace vrbolan::testing::net
