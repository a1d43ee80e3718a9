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

    explicit ProxyDecisions(Decide decide);

    // The routes for `url`'s origin. A decision not yet made runs aside, so
    // `cancel` (NetworkError) and `timeout` (NetworkError) end the wait for a
    // slow one; it is kept when it comes later. A decision's own error
    // passes on and is not kept.
    ProxyRoutes For(const HttpUrl& url, std::chrono::milliseconds timeout,
                    const std::atomic<bool>& cancel);

    // The program's decisions: the system's proxy settings (SystemProxiesFor).
    static ProxyDecisions& System();

  private:
    struct Made {
        std::mutex mutex;
        std::map<std::string, ProxyRoutes> byOrigin;
    };

    Decide decide_;
    std::shared_ptr<Made> made_ = std::make_shared<Made>();
};

}  // namespace vrbolan
