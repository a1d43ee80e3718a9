#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/proxy_server.h"
#include "platform/http/url.h"

namespace vrbolan {

// Which proxies carry the requests to an address, decided once per origin
// for as long as this object lives and shared by every client that asks it.
// Any thread may ask.
class ProxyDecisions {
  public:
    using Decide = std::function<ProxyRoutes(const HttpUrl&)>;

    // `quick` decides when `decide` takes too long; without it that is an error.
    explicit ProxyDecisions(Decide decide, Decide quick = {});

    // The routes for `url`'s origin. A decision not yet made runs aside, so
    // `cancel` (NetworkError) ends the wait; after `timeout` the quick
    // decision stands for the origin (NetworkError when there is none). A
    // decision's own error passes on and is not kept.
    ProxyRoutes For(const HttpUrl& url, std::chrono::milliseconds timeout,
                    const std::atomic<bool>& cancel);

    // The program's decisions: the system's proxy settings (SystemProxiesFor,
    // FixedProxiesFor while an automatic configuration keeps it waiting).
    static ProxyDecisions& System();

  private:
    struct Made {
        std::mutex mutex;
        std::map<std::string, ProxyRoutes> byOrigin;
    };

    Decide decide_;
    Decide quick_;
    std::shared_ptr<Made> made_ = std::make_shared<Made>();
};

}  // namespace vrbolan
