#include "platform/os/tcp_connection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "platform/errors.h"
#include "platform/os/host_lookup.h"
#include "platform/os/sliced_wait.h"
#include "platform/os/system_error_text.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

std::string SystemMessage(int error) {
    return Utf16ToUtf8(SystemErrorText(error));
}

}  // namespace

struct TcpConnection::Impl {
    mutable std::mutex mutex;  // guards s against Interrupt() from another thread
    SOCKET s = INVALID_SOCKET;

    // Waits until `events` are ready; false on time-out. Throws when cancelled.
    bool Wait(short events, std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
        return SlicedWait(timeout, cancel, [&](int ms) {
            WSAPOLLFD p{s, events, 0};
            const int r = WSAPoll(&p, 1, ms);
            if (r < 0) {
                throw NetworkError("WSAPoll: " + SystemMessage(WSAGetLastError()));
            }
            return r;
        });
    }
};

TcpConnection::TcpConnection() : impl_(std::make_unique<Impl>()) {
    StartWinsock();
}

TcpConnection::~TcpConnection() {
    Close();
}

void TcpConnection::Connect(const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const auto addresses =
        LookUpHost(host, port, hints, getaddrinfo, freeaddrinfo, SystemMessage, timeout, cancel);
    std::string lastError = "no address";
    for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
        const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            lastError = SystemMessage(WSAGetLastError());
            continue;
        }
        {
            std::lock_guard lock(impl_->mutex);
            impl_->s = s;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        int r = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
        int error = r == 0 ? 0 : WSAGetLastError();
        if (r != 0 && error == WSAEWOULDBLOCK) {
            if (!impl_->Wait(POLLWRNORM, timeout, cancel)) {
                Close();
                throw NetworkError("Vypršel čas pro spojení s " + host + ".");
            }
            int length = sizeof error;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        }
        if (error == 0) {
            const BOOL one = TRUE;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                       sizeof one);
            return;
        }
        lastError = SystemMessage(error);
        Close();
    }
    throw NetworkError("Spojení s " + host + " se nepodařilo: " + lastError);
}

void TcpConnection::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                            const std::atomic<bool>& cancel) {
    while (!data.empty()) {
        if (!impl_->Wait(POLLWRNORM, timeout, cancel)) {
            throw NetworkError("Vypršel čas pro odeslání požadavku.");
        }
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
        const int n = send(impl_->s, data.data(), chunk, 0);
        if (n == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            if (cancel.load(std::memory_order_relaxed)) {
                throw NetworkError("Spojení bylo přerušeno.");
            }
            if (error == WSAEWOULDBLOCK) {
                continue;
            }
            throw NetworkError("send: " + SystemMessage(error));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t TcpConnection::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                                   const std::atomic<bool>& cancel) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
    for (;;) {
        // Try first: while data flows, reading costs one system call.
        const int n = recv(impl_->s, buffer, chunk, 0);
        // Interrupt() shuts the socket down, and Winsock then fails the read
        // (WSAESHUTDOWN) where a POSIX socket reports an end: a stop either way.
        if (cancel.load(std::memory_order_relaxed)) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        if (n != SOCKET_ERROR) {
            return static_cast<std::size_t>(n);
        }
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            throw NetworkError("recv: " + SystemMessage(error));
        }
        if (!impl_->Wait(POLLRDNORM, idle, cancel)) {
            throw NetworkError("Server příliš dlouho neodpovídá.");
        }
    }
}

bool TcpConnection::IsIdle() const {
    if (impl_->s == INVALID_SOCKET) {
        return false;
    }
    WSAPOLLFD p{impl_->s, POLLRDNORM, 0};
    return WSAPoll(&p, 1, 0) == 0;
}

bool TcpConnection::IsOpen() const {
    return impl_->s != INVALID_SOCKET;
}

void TcpConnection::Close() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->s != INVALID_SOCKET) {
        closesocket(impl_->s);
        impl_->s = INVALID_SOCKET;
    }
}

void TcpConnection::Interrupt() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->s != INVALID_SOCKET) {
        shutdown(impl_->s, SD_BOTH);
    }
}

}  // namespace vrbolan
