#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace vrbolan {

// A proxy server that carries requests for us: plain http in the absolute
// form, https through a CONNECT tunnel.
struct ProxyServer {
    std::string host;  // an IPv6 literal without its brackets
    std::uint16_t port = 0;
    // Basic credentials sent to the proxy; none when the user is empty.
    std::string user;
    std::string password;

    // "host:port" as the user's texts name it.
    std::string Name() const;
    // The value of Proxy-Authorization, empty without credentials.
    std::string Authorization() const;
};

// One way to an address: through a proxy, or directly (nothing).
using ProxyRoute = std::optional<ProxyServer>;
// The ways to an address in the order to try them; an empty list is direct.
using ProxyRoutes = std::vector<ProxyRoute>;

// A proxy written as "[http://][user:password@]host[:port][/]", with the
// user and password percent-decoded, and `defaultPort` when it names none.
// Anything else (another scheme, a bad port) throws UrlError naming
// `source`, the setting it came from.
ProxyServer ParseProxyAddress(std::string_view address, std::uint16_t defaultPort,
                              std::string_view source);

// The proxy's 407: it wants a login, or did not take the one it was given.
ProxyStatusError ProxyLoginError(const ProxyServer& proxy);

}  // namespace vrbolan
