/*
 * Opens a TCP connection by racing the addresses of a host, then sends and receives over the
 * winning non-blocking socket. Connect looks the host up, lets RaceConnects drive a
 * SocketAttempts, and moves the winner into Impl; the losers close with the attempts. SendAll and
 * Receive wait through Impl::Wait, which watches the caller's cancel flag. Interrupt may come from
 * another thread, so changes of the stored socket are made under the mutex.
 */
#include "platform/os/tcp_connection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/os/connect_race.h"
#include "platform/os/host_lookup.h"
#include "platform/os/sliced_wait.h"
#include "platform/os/socket_errors.h"
#include "platform/os/system_error_text.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

// Winsock must be started before the first socket call of the process. With call_once, a second
// thread that gets here during the start waits until it is done.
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

// Codes outside these groups count as a lost connection, for example WSAECONNRESET.
NetworkFailure FailureOf(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return NetworkFailure::kRefused;
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAENETDOWN:
        case WSAEHOSTDOWN:
            return NetworkFailure::kUnreachable;
        case WSAETIMEDOUT:
            return NetworkFailure::kNoAnswer;
        default:
            return NetworkFailure::kLost;
    }
}

// One non-blocking socket per address, as the race starts them. They are
// watched with select(): WSAPoll of older Windows never reports a connect
// that failed.
class SocketAttempts : public ConnectAttempts {
  public:
    // The addrinfo entries are borrowed and must outlive this object. sockets_ is sized from the
    // member addresses_, as the parameter has been moved from by then; this relies on addresses_
    // being declared first.
    SocketAttempts(std::vector<const addrinfo*> addresses, const std::atomic<bool>& cancel)
        : addresses_(std::move(addresses)),
          sockets_(addresses_.size(), INVALID_SOCKET),
          cancel_(cancel) {}
    // Closes the losers of the race, and everything still open when Wait throws.
    ~SocketAttempts() override {
        for (const SOCKET s : sockets_) {
            if (s != INVALID_SOCKET) {
                closesocket(s);
            }
        }
    }

    Clock::time_point Now() const override { return Clock::now(); }

    AttemptStart Start(std::size_t index) override {
        const addrinfo& a = *addresses_[index];
        const SOCKET s = socket(a.ai_family, a.ai_socktype, a.ai_protocol);
        if (s == INVALID_SOCKET) {
            lastError_ = WSAGetLastError();
            return AttemptStart::kFailed;
        }
        sockets_[index] = s;
        // Must come before connect(), which would otherwise block until the address answers and
        // hold up the other attempts.
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) == 0) {
            return AttemptStart::kConnected;
        }
        const int error = WSAGetLastError();
        // Winsock's way of saying that a non-blocking connect has begun; Wait reports how it ends.
        if (error == WSAEWOULDBLOCK) {
            return AttemptStart::kUnderWay;
        }
        Fail(index, error);
        return AttemptStart::kFailed;
    }

    // Returns the attempts that ended, as index and whether it connected. An empty list means that
    // nothing ended within this slice, not that the time is up. A connected socket stays in
    // sockets_ until Take.
    std::vector<std::pair<std::size_t, bool>> Wait(std::chrono::milliseconds wait) override {
        if (cancel_.load(std::memory_order_relaxed)) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        // select() strikes the sockets that are not ready from the sets, so they are filled anew
        // on each call.
        fd_set connected, failed;
        FD_ZERO(&connected);
        FD_ZERO(&failed);
        for (const SOCKET s : sockets_) {
            if (s != INVALID_SOCKET) {
                FD_SET(s, &connected);
                FD_SET(s, &failed);
            }
        }
        // In slices, so that a stop is seen: nothing wakes a connect in progress.
        const auto slice = std::min(wait, kWaitSlice);
        // Milliseconds to microseconds: a slice of 50 ms gives 50000.
        timeval limit{0, static_cast<long>(slice.count() * 1000)};
        // Winsock's select() fails at once when all its sets are empty, so the pause between two
        // attempts is slept instead.
        if (connected.fd_count == 0) {
            Sleep(static_cast<DWORD>(slice.count()));
            return {};
        }
        if (select(0, nullptr, &connected, &failed, &limit) == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            throw ConnectionError(FailureOf(error), SystemMessage(error));
        }
        std::vector<std::pair<std::size_t, bool>> ended;
        for (std::size_t i = 0; i < sockets_.size(); ++i) {
            const SOCKET s = sockets_[i];
            if (s == INVALID_SOCKET) {
                continue;
            }
            // Winsock reports a failed connect in the third set and leaves the reason in SO_ERROR.
            // Should that read 0, a refusal stands in, so that the failure keeps an error code.
            if (FD_ISSET(s, &failed)) {
                int error = 0;
                int length = sizeof error;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                Fail(i, error != 0 ? error : WSAECONNREFUSED);
                ended.emplace_back(i, false);
            } else if (FD_ISSET(s, &connected)) {
                ended.emplace_back(i, true);
            }
        }
        return ended;
    }

    // The connected socket, which the attempts no longer close.
    SOCKET Take(std::size_t index) { return std::exchange(sockets_[index], INVALID_SOCKET); }
    // The code of the attempt that failed last.
    int LastError() const { return lastError_; }

  private:
    // Marks the slot empty as it closes the socket, so that neither Wait nor the destructor
    // touches the handle again.
    void Fail(std::size_t index, int error) {
        lastError_ = error;
        closesocket(std::exchange(sockets_[index], INVALID_SOCKET));
    }

    std::vector<const addrinfo*> addresses_;
    std::vector<SOCKET> sockets_;
    int lastError_ = 0;
    const std::atomic<bool>& cancel_;
};

}  // namespace

struct TcpConnection::Impl {
    mutable std::mutex mutex;  // guards s against Interrupt() from another thread
    SOCKET s = INVALID_SOCKET;

    // Waits until `events` are ready; false on time-out. Throws when cancelled.
    bool Wait(short events, std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
        // WSAPoll also returns a positive count for an error or a hang-up, so "ready" does not
        // promise success: the send or recv that follows brings the real error out.
        return SlicedWait(timeout, cancel, [&](int ms) {
            WSAPOLLFD p{s, events, 0};
            const int r = WSAPoll(&p, 1, ms);
            if (r < 0) {
                const int error = WSAGetLastError();
                throw ConnectionError(FailureOf(error), SystemMessage(error));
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
    // Set before the lookup, so that both share one limit: with 10 s allowed and 3 s spent on the
    // lookup, the race has 7 s left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const auto found =
        LookUpHost(host, port, hints, getaddrinfo, freeaddrinfo, SystemMessage, timeout, cancel);
    // These pointers lead into the list that `found` owns, so `found` must live until the race is
    // over.
    const std::vector<const addrinfo*> ordered = AddressesInTurn(found.get());
    SocketAttempts attempts(ordered, cancel);
    const RaceResult race = RaceConnects(attempts, ordered.size(), deadline);
    if (!race.winner) {
        const int error = attempts.LastError();
        throw ConnectError(race.timedOut ? NetworkFailure::kNoAnswer : FailureOf(error), host,
                           SystemMessage(error));
    }
    const SOCKET s = attempts.Take(*race.winner);
    // Small writes leave at once instead of waiting for the acknowledgement of earlier ones.
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Locked only to store the result. Until then the stored socket is invalid and Interrupt()
    // finds nothing to shut down, so a running Connect is stopped by `cancel` alone.
    std::lock_guard lock(impl_->mutex);
    impl_->s = s;
}

void TcpConnection::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                            const std::atomic<bool>& cancel) {
    // The timeout covers each wait, not the whole transfer. Empty data returns without touching
    // the socket.
    while (!data.empty()) {
        if (!impl_->Wait(POLLWRNORM, timeout, cancel)) {
            throw NetworkError("Vypršel čas pro odeslání požadavku.", NetworkFailure::kNoAnswer);
        }
        // The cap keeps the length within an int. send() may take less than offered: of 1,500,000
        // bytes, 1,048,576 are offered, and if 300,000 are taken the loop goes on with 1,200,000.
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
        const int n = send(impl_->s, data.data(), chunk, 0);
        if (n == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // Checked before the error is judged, because the shutdown in Interrupt() makes send()
            // fail too, and that must be reported as a stop.
            if (cancel.load(std::memory_order_relaxed)) {
                throw NetworkError("Spojení bylo přerušeno.");
            }
            if (error == WSAEWOULDBLOCK) {
                continue;
            }
            throw ConnectionError(FailureOf(error), SystemMessage(error));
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
            // 0 means that the server has ended its side in order.
            return static_cast<std::size_t>(n);
        }
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            throw ConnectionError(FailureOf(error), SystemMessage(error));
        }
        // `idle` limits the silence before the next bytes, not the whole answer; it starts anew
        // with each call.
        if (!impl_->Wait(POLLRDNORM, idle, cancel)) {
            throw NetworkError("Server příliš dlouho neodpovídá.", NetworkFailure::kNoAnswer);
        }
    }
}

// Polls without waiting. Unread bytes, an end from the server or an error all make the result
// non-zero, so an open connection counts as idle only while nothing at all has happened on it.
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

// May be called repeatedly. Closing and clearing happen under one lock, so Interrupt() cannot shut
// down a handle number that Winsock has since given to another socket.
void TcpConnection::Close() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->s != INVALID_SOCKET) {
        closesocket(impl_->s);
        impl_->s = INVALID_SOCKET;
    }
}

// Shuts down without closing: the handle stays valid for the thread still using it, which closes
// it later. The caller's cancel flag should be set first, or Receive reports a network error
// instead of a stop.
void TcpConnection::Interrupt() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->s != INVALID_SOCKET) {
        shutdown(impl_->s, SD_BOTH);
    }
}

}  // namespace vrbolan
