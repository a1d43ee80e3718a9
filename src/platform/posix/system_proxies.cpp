#include "platform/os/system_proxies.h"

#include <cstdlib>

#include "platform/http/proxy_environment.h"

namespace vrbolan {

ProxyRoutes SystemProxiesFor(const HttpUrl& url) {
    return ProxiesFromEnvironment(url, [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    });
}

// The variables are all there is; reading them is quick.
ProxyRoutes FixedProxiesFor(const HttpUrl& url) {
    return SystemProxiesFor(url);
}

}  // namespace vrbolan
