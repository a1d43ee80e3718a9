/*
 * Opens one connection, straight or through a proxy and with TLS on top for https, and moves bytes
 * over it. Connect works in layers: TCP first, then the tunnel when a proxy is used, then the
 * handshake. From then on the presence of tls_ decides which layer sends and receives.
 */
#include "platform/http/http_connection.h"

#include "platform/errors.h"
#include "platform/http/proxy_tunnel.h"

namespace vrbolan {

void HttpConnection::Connect(const HttpUrl& url, const ProxyRoutes& routes,
                             std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    Close();
    ConnectFirstStep(url, routes, timeout, cancel);
    if (url.secure) {
        try {
            // The tunnel must stand before the handshake, which is made with the server, not with
            // the proxy.
            if (route_) {
                OpenProxyTunnel(tcp_, url, *route_, timeout, cancel);
            }
            tls_ = std::make_unique<TlsStream>(tcp_);
            tls_->Handshake(url.host, timeout, cancel);
        } catch (...) {
            Close();
            throw;
        }
    }
}

void HttpConnection::ConnectFirstStep(const HttpUrl& url, const ProxyRoutes& routes,
                                      std::chrono::milliseconds timeout,
                                      const std::atomic<bool>& cancel) {
    static const ProxyRoutes kDirect{ProxyRoute{}};
    std::exception_ptr first;
    for (const ProxyRoute& route : routes.empty() ? kDirect : routes) {
        try {
            if (route) {
                tcp_.Connect(route->host, route->port, timeout, cancel);
            } else {
                tcp_.Connect(url.host, url.port, timeout, cancel);
            }
            route_ = route;
            return;
        } catch (const NetworkError& e) {
            // A cancelled attempt must not go on to the next route.
            if (cancel.load()) {
                throw;
            }
            // The first failure is the one reported, since later routes are only fallbacks. The
            // list tried is never empty, so `first` is set when the loop runs out.
            if (!first) {
                first = route ? std::make_exception_ptr(ProxyError(
                                    "Proxy server " + route->Name() + " není dostupný: " + e.what(),
                                    e.Failure()))
                              : std::current_exception();
            }
        }
    }
    std::rethrow_exception(first);
}

void HttpConnection::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& cancel) {
    if (tls_) {
        tls_->SendAll(data, timeout, cancel);
    } else {
        tcp_.SendAll(data, timeout, cancel);
    }
}

std::size_t HttpConnection::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                                    const std::atomic<bool>& cancel) {
    return tls_ ? tls_->Receive(buffer, size, idle, cancel)
                : tcp_.Receive(buffer, size, idle, cancel);
}

bool HttpConnection::IsIdle() const {
    return tcp_.IsIdle() && !(tls_ && tls_->HasPending());
}

void HttpConnection::Close() {
    route_.reset();
    // tls_ was built on tcp_, so it goes before the socket closes.
    tls_.reset();
    tcp_.Close();
}

}  // namespace vrbolan
