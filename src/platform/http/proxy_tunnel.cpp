#include "platform/http/proxy_tunnel.h"

#include <array>
#include <string>

#include "platform/errors.h"
#include "platform/http/response_head.h"

namespace vrbolan {
namespace {

ResponseHead ReadAnswer(TcpConnection& tcp, std::chrono::milliseconds timeout,
                        const std::atomic<bool>& cancel) {
    ResponseHeadParser parser;
    std::array<char, 1024> buffer;
    while (!parser.Done()) {
        const std::size_t n = tcp.Receive(buffer.data(), buffer.size(), timeout, cancel);
        if (n == 0) {
            throw NetworkError("spojení skončilo bez odpovědi.");
        }
        const std::size_t used = parser.Feed(std::string_view(buffer.data(), n));
        // The tunnel's first bytes belong to TLS, which speaks first.
        if (used < n && parser.Head().status / 100 == 2) {
            throw BadResponseError("za odpovědí přišla nečekaná data.");
        }
    }
    return parser.Head();
}

}  // namespace

void OpenProxyTunnel(TcpConnection& tcp, const HttpUrl& url, const ProxyServer& proxy,
                     std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    const std::string authority = HostWithPort(url.host, url.port);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (const std::string credentials = proxy.Authorization(); !credentials.empty()) {
        request += "Proxy-Authorization: " + credentials + "\r\n";
    }
    request += "\r\n";
    const std::string failed =
        "Proxy server " + proxy.Name() + " neotevřel tunel k " + authority + ": ";
    ResponseHead head;
    try {
        tcp.SendAll(request, timeout, cancel);
        head = ReadAnswer(tcp, timeout, cancel);
    } catch (const BadResponseError& e) {
        throw BadResponseError(failed + e.what());
    } catch (const NetworkError& e) {
        if (cancel.load()) {
            throw;
        }
        throw ProxyError(failed + e.what(), e.Failure());
    }
    if (head.status == 407) {
        throw ProxyLoginError(proxy);
    }
    if (head.status / 100 != 2) {
        throw ProxyStatusError(head.status, "Proxy server " + proxy.Name() + " odmítl spojení s " +
                                                authority + " (HTTP " +
                                                std::to_string(head.status) + ").");
    }
}

}  // namespace vrbolan
