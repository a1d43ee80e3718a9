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

}  // namespace vrbolan
