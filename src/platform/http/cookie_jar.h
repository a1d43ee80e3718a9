#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/url.h"

namespace vrbolan {

// Cookies as a user agent keeps them for plain http: host-only and domain
// cookies, path, expiry by Expires or Max-Age. "Secure" cookies come
// from and go to https addresses only. Sizes are bounded.
class CookieJar {
  public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr std::size_t kMaxCookieBytes = 4096;
    static constexpr std::size_t kMaxCookies = 300;

    void Store(const HttpUrl& from, std::string_view setCookie, Time now);
    // "a=1; b=2" for a request to `to`; empty when none apply.
    std::string HeaderFor(const HttpUrl& to, Time now) const;
    std::size_t Size() const { return cookies_.size(); }

  private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        bool secure = false;
        std::optional<Time> expires;
        std::uint64_t created = 0;
    };

    std::vector<Cookie> cookies_;
    std::uint64_t counter_ = 0;
};

// RFC 6265 cookie dates ("Wed, 09 Jun 2021 10:18:14 GMT" and the older forms).
std::optional<CookieJar::Time> ParseCookieDate(std::string_view text);

}  // namespace vrbolan
