#pragma once

#include "platform/http/proxy_server.h"
#include "platform/http/url.h"

namespace vrbolan {

// The proxies the system's settings choose for `url`, in the order to try
// them: the user's proxy settings on Windows, the proxy variables on Linux.
// An empty list, or an entry without a server, means directly. Settings that
// cannot be used throw UrlError. May take long (an automatic configuration
// script is fetched and run) and cannot be interrupted.
ProxyRoutes SystemProxiesFor(const HttpUrl& url);

// The same without automatic configuration: what the settings choose when a
// script or the detection takes too long, as when they fail. Quick.
ProxyRoutes FixedProxiesFor(const HttpUrl& url);

}  // namespace vrbolan
