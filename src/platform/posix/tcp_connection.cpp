#include "platform/os/tcp_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/errors.h"
#include "platform/os/host_lookup.h"
#include "platform/os/sliced_wait.h"
#include "platform/os/system_error_text.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

std::string SystemMessage(int error) {
    return Utf16ToUtf8(SystemErrorText(error));
}

}  // namespace

struct TcpConnection::Impl {
    mutable std::mutex mutex;  // guards fd against Interrupt() from another thread
    int fd = -1;

    // Waits until `events` are ready; false on time-out. Throws when cancelled.
    bool Wait(short events, std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
        return SlicedWait(timeout, cancel, [&](int ms) {
            pollfd p{fd, events, 0};
            const int r = ::poll(&p, 1, ms);
            if (r < 0 && errno != EINTR) {
                throw NetworkError("poll: " + SystemMessage(errno));
            }
            return r;
        });
    }
};

TcpConnection::TcpConnection() : impl_(std::make_unique<Impl>()) {}

TcpConnection::~TcpConnection() {
    Close();
}

void TcpConnection::Connect(const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const auto addresses = LookUpHost(
        host, port, hints, ::getaddrinfo, ::freeaddrinfo,
        [](int status) { return std::string(gai_strerror(status)); }, timeout, cancel);
    std::string lastError = "no address";
    for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = SystemMessage(errno);
            continue;
        }
        {
            std::lock_guard lock(impl_->mutex);
            impl_->fd = fd;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            if (!impl_->Wait(POLLOUT, timeout, cancel)) {
                Close();
                throw NetworkError("Vypršel čas pro spojení s " + host + ".");
            }
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            r = error == 0 ? 0 : -1;
            errno = error;
        }
        if (r == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return;
        }
        lastError = SystemMessage(errno);
        Close();
    }
    throw NetworkError("Spojení s " + host + " se nepodařilo: " + lastError);
}

void TcpConnection::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                            const std::atomic<bool>& cancel) {
    while (!data.empty()) {
        if (!impl_->Wait(POLLOUT, timeout, cancel)) {
            throw NetworkError("Vypršel čas pro odeslání požadavku.");
        }
        const ssize_t n = ::send(impl_->fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            throw NetworkError("send: " + SystemMessage(errno));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t TcpConnection::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                                   const std::atomic<bool>& cancel) {
    for (;;) {
        // Try first: while data flows, reading costs one system call.
        const ssize_t n = ::recv(impl_->fd, buffer, size, 0);
        if (n >= 0) {
            if (cancel.load(std::memory_order_relaxed)) {
                throw NetworkError("Spojení bylo přerušeno.");
            }
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw NetworkError("recv: " + SystemMessage(errno));
        }
        if (!impl_->Wait(POLLIN, idle, cancel)) {
            throw NetworkError("Server příliš dlouho neodpovídá.");
        }
    }
}

bool TcpConnection::IsIdle() const {
    if (impl_->fd < 0) {
        return false;
    }
    pollfd p{impl_->fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

bool TcpConnection::IsOpen() const {
    return impl_->fd >= 0;
}

void TcpConnection::Close() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

void TcpConnection::Interrupt() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->fd >= 0) {
        ::shutdown(impl_->fd, SHUT_RDWR);
    }
}

}  // namespace vrbolan
