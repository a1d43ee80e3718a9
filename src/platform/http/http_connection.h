#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/http/proxy_server.h"
#include "platform/http/url.h"
#include "platform/os/tcp_connection.h"
#include "platform/os/tls_stream.h"

namespace vrbolan {

// What a request goes over: our TCP connection to the server or to a proxy,
// with TLS on it for an https address (through the proxy's tunnel). The
// client reads and writes it the same way for all of them.
class HttpConnection {
  public:
    HttpConnection() = default;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Connects to the address's server along the first of `routes` whose
    // first step can be reached (directly when there are none), then, for
    // https, opens the proxy's tunnel and completes the handshake with the
    // server, each within the same time-out. When no route can be reached,
    // the first one's reason is thrown, naming its proxy.
    void Connect(const HttpUrl& url, const ProxyRoutes& routes, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    void SendAll(std::string_view data, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    std::size_t Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                        const std::atomic<bool>& cancel);
    // True when nothing of the server waits to be read: it may carry another request.
    bool IsIdle() const;
    bool IsOpen() const { return tcp_.IsOpen(); }
    // The way the open connection took.
    const ProxyRoute& Route() const { return route_; }
    // True when a TLS session's data ended without the server closing it.
    bool CutShort() const { return tls_ && tls_->CutShort(); }
    void Close();
    // Any thread: wakes a wait of the owning thread, the handshake's too.
    void Interrupt() { tcp_.Interrupt(); }

  private:
    void ConnectFirstStep(const HttpUrl& url, const ProxyRoutes& routes,
                          std::chrono::milliseconds timeout, const std::atomic<bool>& cancel);

    TcpConnection tcp_;
    ProxyRoute route_;
    std::unique_ptr<TlsStream> tls_;
};

}  // namespace vrbolan
