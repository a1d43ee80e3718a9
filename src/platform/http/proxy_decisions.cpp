#include "platform/http/proxy_decisions.h"

#include "platform/errors.h"
#include "platform/os/abandonable_call.h"
#include "platform/os/system_proxies.h"

namespace vrbolan {

ProxyDecisions::ProxyDecisions(Decide decide, Decide quick)
    : decide_(std::move(decide)), quick_(std::move(quick)) {}

ProxyDecisions& ProxyDecisions::System() {
    static ProxyDecisions system(SystemProxiesFor, FixedProxiesFor);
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
    if (routes) {
        return std::move(*routes);
    }
    if (!quick_) {
        throw NetworkError("Nastavení proxy serveru pro " + origin +
                           " se nepodařilo zjistit včas.");
    }
    // A slow automatic configuration counts as a failed one: the settings'
    // fixed proxy, or none, for the rest of the run.
    ProxyRoutes quick = quick_(url);
    std::lock_guard lock(made_->mutex);
    return made_->byOrigin.emplace(origin, std::move(quick)).first->second;
}

}  // namespace vrbolan
