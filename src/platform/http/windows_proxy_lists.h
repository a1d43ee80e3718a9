#pragma once

#include <optional>
#include <string_view>

#include "platform/http/proxy_server.h"
#include "platform/http/url.h"

namespace vrbolan {

// The texts of the user's proxy settings as Windows keeps and WinHTTP hands
// them out. A proxy without a port listens on 80 there.

// The fixed proxy for an address of that scheme: "host:port" for every
// scheme, or "http=host:port;https=host:port;..." one per scheme (nothing for
// a scheme without an entry). An entry may start with "http://".
std::optional<ProxyServer> FixedProxyFor(std::string_view setting, bool secure);

// The routes an automatic configuration answered, in its order: entries
// separated by ';' or blanks, each "host:port", "PROXY host:port" or
// "DIRECT". SOCKS and HTTPS proxies are left out; an answer with nothing else throws
// UrlError, as nothing may silently go around the proxy.
ProxyRoutes RoutesOfAnswer(std::string_view answer);

// Whether the bypass list names the address: entries separated by ';', each
// a host pattern with '*' wildcards, optionally with "scheme://" before and
// ":port" after it, or "<local>" for every name without a dot.
bool InBypassList(const HttpUrl& url, std::string_view list);

}  // namespace vrbolan
