#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/http/url.h"
#include "platform/os/tcp_connection.h"
#include "platform/os/tls_stream.h"

namespace vrbolan {

// What a request goes over: our TCP connection, with TLS on it for an https
// address. The client reads and writes it the same way for both.
class HttpConnection {
  public:
    HttpConnection() = default;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Connects to the address's server and, for https, completes the
    // handshake within the same time-out.
    void Connect(const HttpUrl& url, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    void SendAll(std::string_view data, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    std::size_t Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                        const std::atomic<bool>& cancel);
    // True when nothing of the server waits to be read: it may carry another request.
    bool IsIdle() const;
    bool IsOpen() const { return tcp_.IsOpen(); }
    // True when a TLS session's data ended without the server closing it.
    bool CutShort() const { return tls_ && tls_->CutShort(); }
    void Close();
    // Any thread: wakes a wait of the owning thread, the handshake's too.
    void Interrupt() { tcp_.Interrupt(); }

  private:
    TcpConnection tcp_;
    std::unique_ptr<TlsStream> tls_;
};

}  // namespace vrbolan
