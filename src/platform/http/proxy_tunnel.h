#pragma once

#include <atomic>
#include <chrono>

#include "platform/http/proxy_server.h"
#include "platform/http/url.h"
#include "platform/os/tcp_connection.h"

namespace vrbolan {

// Asks `proxy`, connected on `tcp`, for a tunnel to `url`'s server with
// CONNECT and reads its answer within `timeout`; on success the connection
// carries bytes to and from that server, ready for TLS. A refusal throws
// ProxyStatusError (407: ProxyLoginError); an answer that breaks the
// protocol BadResponseError; a failure of the connection ProxyError; each
// names the proxy.
void OpenProxyTunnel(TcpConnection& tcp, const HttpUrl& url, const ProxyServer& proxy,
                     std::chrono::milliseconds timeout, const std::atomic<bool>& cancel);

}  // namespace vrbolan
