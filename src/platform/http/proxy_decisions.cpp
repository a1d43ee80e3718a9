#include "platform/http/proxy_decisions.h"

#include "platform/errors.h"
#include "platform/os/abandonable_call.h"
#include "platform/os/system_proxies.h"

namespace vrbolan {

ProxyDecisions::ProxyDecisions(Decide decide) : decide_(std::move(decide)) {}

ProxyDecisions& ProxyDecisions::System() {
    static ProxyDecisions system(SystemProxiesFor);
    return system;
}

ProxyRoutes ProxyDecisions::For(const HttpUrl& url, std::chrono::milliseconds timeout,
                                const std::atomic<bool>& cancel) {
    const std::string origin = url.Origin();
    {
        std::lock_guard lock(made_->mutex);
        if (const auto found = made_->byOrigin.find(origin); found != made_->byOrigin.end()) {
            return found->second;
        }
    }
    auto routes = CallAbandonable(
        [made = made_, decide = decide_, url, origin] {
            ProxyRoutes decided = decide(url);
            std::lock_guard lock(made->mutex);
            made->byOrigin.emplace(origin, decided);
            return decided;
        },
        timeout, cancel);
    if (!routes) {
        throw NetworkError("Nastavení proxy serveru pro " + origin +
                           " se nepodařilo zjistit včas.");
    }
    return std::move(*routes);
}

}  // namespace vrbolan
