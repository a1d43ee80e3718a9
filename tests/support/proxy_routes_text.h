#pragma once

#include <string>

#include "platform/http/proxy_server.h"

namespace vrbolan::testing {

// Routes as a test expects them: "host:port" and "DIRECT" in their order,
// "DIRECT" for none.
inline std::string Describe(const ProxyRoutes& routes) {
    std::string text;
    for (const auto& route : routes) {
        text += (text.empty() ? "" : " ") + (route ? route->Name() : std::string("DIRECT"));
    }
    return text.empty() ? "DIRECT" : text;
}

}  // namespace vrbolan::testing
