#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/test_socket.h"

namespace vrbolan::testing::net {

Handle Bind(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return kInvalid;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

Handle Listen(std::uint16_t& port, int backlog) {
    const Handle fd = Bind(port);
    if (fd != kInvalid && ::listen(static_cast<int>(fd), backlog) != 0) {
        ::close(static_cast<int>(fd));
        return kInvalid;
    }
    return fd;
}

Handle Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return kInvalid;
    }
    return fd;
}

Handle Accept(Handle listener, int timeoutMs) {
    pollfd p{static_cast<int>(listener), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return kInvalid;
    }
    const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kInvalid : fd;
}

long Receive(Handle socket, char* buffer, std::size_t size, int timeoutMs) {
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r == 0) {
        return -1;
    }
    if (r < 0) {
        return -2;
    }
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
    return n < 0 ? -2 : static_cast<long>(n);
}

bool PeerGone(Handle socket, int timeoutMs) {
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char byte = 0;
    const ssize_t n = ::recv(static_cast<int>(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        // A request waits: the peer is there; the rest of the time passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    return n == 0 || (errno != EAGAIN && errno != EINTR);
}

bool SendAll(Handle socket, std::string_view data, const std::atomic<bool>& stop) {
    while (!data.empty() && !stop.load()) {
        pollfd p{static_cast<int>(socket), POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n =
            ::send(static_cast<int>(socket), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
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
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void Close(Handle socket, bool reset) {
    if (reset) {
        linger l{1, 0};
        ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(static_cast<int>(socket));
}

}  // namespace vrbolan::testing::net
