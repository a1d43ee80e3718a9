#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/http/proxy_server.h"
#include "platform/http/url.h"

namespace vrbolan {

// The proxy for `url` from the variables command-line tools read, as curl
// reads them: http_proxy for http (lower case only), https_proxy or
// HTTPS_PROXY for https, all_proxy or ALL_PROXY for either, unless no_proxy
// or NO_PROXY lists the host. `variable` gives a variable's value, empty
// when it is not set. A proxy without a port listens on 1080, as curl
// assumes. An address it cannot use throws UrlError.
ProxyRoutes ProxiesFromEnvironment(const HttpUrl& url,
                                   const std::function<std::string(const char*)>& variable);

// Whether a no_proxy list names `host` (lower case, an IPv6 literal without
// brackets): "*" names every host; a name names itself and its subdomains
// (a leading dot changes nothing); an IPv4 address may carry a /bits prefix.
bool InNoProxyList(std::string_view host, std::string_view list);

}  // namespace vrbolan
