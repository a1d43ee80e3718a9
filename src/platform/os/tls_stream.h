#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/tcp_connection.h"

namespace vrbolan {

// The client side of TLS 1.2 or newer over one of our TCP connections. The
// system's TLS (SChannel on Windows, OpenSSL on Linux) makes and reads the
// records and checks the certificate; the socket with its waits, time-outs
// and abort stays ours, so a stop reaches a handshake as it reaches a read.
//
// The server's certificate must chain to a trusted root of the system's
// store, name `host` (a DNS name; an IP literal against the certificate's IP
// entries where the platform can), be within its dates and be meant for
// server authentication. Nothing switches these checks off. A refusal throws
// TlsError with a text for the user; a failure of the connection throws
// NetworkError.
class TlsStream {
  public:
    explicit TlsStream(TcpConnection& tcp);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // The whole handshake within `timeout`.
    void Handshake(const std::string& host, std::chrono::milliseconds timeout,
                   const std::atomic<bool>& cancel);
    void SendAll(std::string_view data, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    // Up to `size` bytes of the server's data, waiting at most `idle` for the
    // first; 0 when the server has ended the session or the connection.
    std::size_t Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                        const std::atomic<bool>& cancel);
    // True when bytes of the server are held here for a later Receive.
    bool HasPending() const;
    // True once the data has ended without the server's closing message: the
    // connection was cut, perhaps on purpose, so data that runs until the
    // end may be incomplete.
    bool CutShort() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vrbolan
