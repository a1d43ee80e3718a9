/*
 * Carries bytes over one non-blocking TCP socket whose waits run in poll, so that time limits and
 * the cancel flag take effect. Connect() looks the host up, lets RaceConnects drive one socket per
 * address through SocketAttempts, and keeps the winner in Impl. SendAll() and Receive() then use
 * that socket, waiting when the kernel cannot take or give data. Interrupt() may come from another
 * thread, so changes to the descriptor and the shutdown share a mutex.
 */
#include "platform/os/tcp_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::string SystemMessage(int error) {
    return Utf16ToUtf8(SystemErrorText(error));
}

// Codes not named here count as a lost connection, for example ECONNRESET or EPIPE in the middle
// of a transfer.
NetworkFailure FailureOf(int error) {
    switch (error) {
        case ECONNREFUSED:
            return NetworkFailure::kRefused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
            return NetworkFailure::kUnreachable;
        case ETIMEDOUT:
            return NetworkFailure::kNoAnswer;
        default:
            return NetworkFailure::kLost;
    }
}

// The resolver's failures in words; its library's own texts are English
// whatever the user's language.
std::string LookupFailureText(int status) {
    switch (status) {
        case EAI_NONAME:
            return "takové jméno neexistuje";
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            return "jméno nemá žádnou adresu";
        case EAI_AGAIN:
            return "jmenný server teď neodpovídá";
        case EAI_FAIL:
            return "jmenný server selhal";
        default:
            return "chyba překladu jména č. " + std::to_string(status);
    }
}

// One non-blocking socket per address, as the race starts them.
class SocketAttempts : public ConnectAttempts {
  public:
    // The size is read from the member addresses_, already filled from the moved parameter, so
    // addresses_ must stay declared before fds_.
    SocketAttempts(std::vector<const addrinfo*> addresses, const std::atomic<bool>& cancel)
        : addresses_(std::move(addresses)), fds_(addresses_.size(), -1), cancel_(cancel) {}
    ~SocketAttempts() override {
        // Closes the losers of the race, and every socket still held when an exception ends it;
        // the winner's slot is -1 after Take().
        for (const int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    Clock::time_point Now() const override { return Clock::now(); }

    AttemptStart Start(std::size_t index) override {
        const addrinfo& a = *addresses_[index];
        const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC, a.ai_protocol);
        if (fd < 0) {
            lastError_ = errno;
            return AttemptStart::kFailed;
        }
        // Stored before connecting, so that Fail() and the destructor can find the socket to
        // close.
        fds_[index] = fd;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) {
            return AttemptStart::kConnected;
        }
        // The usual result of a non-blocking connect: the outcome comes later, through Wait().
        if (errno == EINPROGRESS) {
            return AttemptStart::kUnderWay;
        }
        Fail(index, errno);
        return AttemptStart::kFailed;
    }

    // Returns the attempts that ended in this slice, each as its address index and whether it
    // connected. An empty result means that nothing has ended yet, not that the race is over.
    std::vector<std::pair<std::size_t, bool>> Wait(std::chrono::milliseconds wait) override {
        if (cancel_.load(std::memory_order_relaxed)) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        std::vector<pollfd> polled;
        // Closed slots are not polled, so positions shift: with fds_ {-1, 7, 8}, polled[0] belongs
        // to address 1.
        std::vector<std::size_t> indexes;
        for (std::size_t i = 0; i < fds_.size(); ++i) {
            if (fds_[i] >= 0) {
                polled.push_back({fds_[i], POLLOUT, 0});
                indexes.push_back(i);
            }
        }
        // In slices, so that a stop is seen: nothing wakes a connect in progress.
        const int r = ::poll(polled.data(), polled.size(),
                             static_cast<int>(std::min(wait, kWaitSlice).count()));
        // A signal only cuts the slice short; r stays negative, the loop below is skipped and the
        // result is empty.
        if (r < 0 && errno != EINTR) {
            throw ConnectionError(FailureOf(errno), SystemMessage(errno));
        }
        std::vector<std::pair<std::size_t, bool>> ended;
        for (std::size_t k = 0; r > 0 && k < polled.size(); ++k) {
            if (polled[k].revents == 0) {
                continue;
            }
            // Poll reports a failed connect as ready too, so only SO_ERROR tells success (0) from
            // failure.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(polled[k].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                Fail(indexes[k], error);
            }
            ended.emplace_back(indexes[k], error == 0);
        }
        return ended;
    }

    // The connected socket, which the attempts no longer close.
    int Take(std::size_t index) { return std::exchange(fds_[index], -1); }
    // The code of the attempt that failed last.
    int LastError() const { return lastError_; }

  private:
    // The slot becomes -1, which takes the socket out of later polls and keeps the destructor from
    // closing the same number twice.
    void Fail(std::size_t index, int error) {
        lastError_ = error;
        ::close(std::exchange(fds_[index], -1));
    }

    std::vector<const addrinfo*> addresses_;
    // Parallel to addresses_; -1 marks an attempt that has not started, has failed or was taken.
    std::vector<int> fds_;
    int lastError_ = 0;
    // Held by reference, so the flag must outlive the attempts.
    const std::atomic<bool>& cancel_;
};

}  // namespace

struct TcpConnection::Impl {
    mutable std::mutex mutex;  // guards fd against Interrupt() from another thread
    // -1 while there is no connection; IsOpen() and Close() rely on it.
    int fd = -1;

    // Waits until `events` are ready; false on time-out. Throws when cancelled.
    bool Wait(short events, std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
        return SlicedWait(timeout, cancel, [&](int ms) {
            pollfd p{fd, events, 0};
            const int r = ::poll(&p, 1, ms);
            // An interrupted poll is handed to SlicedWait as a negative result instead of ending
            // the connection.
            if (r < 0 && errno != EINTR) {
                throw ConnectionError(FailureOf(errno), SystemMessage(errno));
            }
            return r;
        });
    }
};

TcpConnection::TcpConnection() : impl_(std::make_unique<Impl>()) {}

TcpConnection::~TcpConnection() {
    Close();
}

// Replaces any earlier connection. The new socket is stored only after the race is won, so a
// failure leaves the object closed.
void TcpConnection::Connect(const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    Close();
    // Fixed before the lookup, so both steps share the time: with a timeout of 10 s, a lookup of 3
    // s leaves 7 s for the race.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const auto found = LookUpHost(host, port, hints, ::getaddrinfo, ::freeaddrinfo,
                                  LookupFailureText, timeout, cancel);
    // These pointers lead into the list that `found` owns, so it must live until the race has
    // ended.
    const std::vector<const addrinfo*> ordered = AddressesInTurn(found.get());
    SocketAttempts attempts(ordered, cancel);
    const RaceResult race = RaceConnects(attempts, ordered.size(), deadline);
    if (!race.winner) {
        const int error = attempts.LastError();
        // Running out of time outranks the last socket error, which may belong to just one of
        // several addresses.
        throw ConnectError(race.timedOut ? NetworkFailure::kNoAnswer : FailureOf(error), host,
                           SystemMessage(error));
    }
    const int fd = attempts.Take(*race.winner);
    // Small writes go out at once instead of waiting for earlier data to be acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Locked only to store the socket; during the race Interrupt() finds -1 and does nothing, so
    // the cancel flag is what stops a connect.
    std::lock_guard lock(impl_->mutex);
    impl_->fd = fd;
}

// The timeout applies to each wait for room, not to the whole text, so a slow but moving transfer
// may take longer.
void TcpConnection::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                            const std::atomic<bool>& cancel) {
    while (!data.empty()) {
        if (!impl_->Wait(POLLOUT, timeout, cancel)) {
            throw NetworkError("Vypršel čas pro odeslání požadavku.", NetworkFailure::kNoAnswer);
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // could end the process.
        const ssize_t n = ::send(impl_->fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            throw ConnectionError(FailureOf(errno), SystemMessage(errno));
        }
        // A send may take only a part: after 1000 of 4000 bytes, the next round offers the other
        // 3000.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Returns as soon as some bytes are there, without filling the buffer; 0 means that the peer has
// ended its side.
std::size_t TcpConnection::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                                   const std::atomic<bool>& cancel) {
    for (;;) {
        // Try first: while data flows, reading costs one system call.
        const ssize_t n = ::recv(impl_->fd, buffer, size, 0);
        if (n >= 0) {
            // Interrupt() shuts the socket down, which recv also reports as 0; without this check
            // a cancelled read would pass for a normal end.
            if (cancel.load(std::memory_order_relaxed)) {
                throw NetworkError("Spojení bylo přerušeno.");
            }
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw ConnectionError(FailureOf(errno), SystemMessage(errno));
        }
        if (!impl_->Wait(POLLIN, idle, cancel)) {
            throw NetworkError("Server příliš dlouho neodpovídá.", NetworkFailure::kNoAnswer);
        }
    }
}

// True only for an open socket with nothing to report. Unread data, a close by the peer or an
// error makes poll return at once with a non-zero result, and so gives false.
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

// May be called repeatedly. The lock covers both closing and resetting, so Interrupt() cannot shut
// down a number the system has already given to another file.
void TcpConnection::Close() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

// Shuts down without closing: a thread blocked in poll wakes up, while the descriptor stays valid
// until Close().
void TcpConnection::Interrupt() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->fd >= 0) {
        ::shutdown(impl_->fd, SHUT_RDWR);
    }
}

}  // namespace vrbolan
