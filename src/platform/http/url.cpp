#include "platform/http/url.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/errors.h"
#include "platform/http/ascii_text.h"

namespace vrbolan {
namespace {

bool HasScheme(std::string_view ref) {
    const size_t colon = ref.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const std::string_view scheme = ref.substr(0, colon);
    return std::all_of(scheme.begin(), scheme.end(),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                                  c == '-' || c == '.';
                       }) &&
           std::isalpha(static_cast<unsigned char>(scheme[0]));
}

// RFC 3986 5.2.4.
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i + 1);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        const std::string_view segment = path.substr(i + 1, next - i - 1);  // after the "/"
        const bool last = next == path.size();
        if (segment == ".") {
            if (last) {
                out.emplace_back("");
            }
        } else if (segment == "..") {
            if (!out.empty()) {
                out.pop_back();
            }
            if (last) {
                out.emplace_back("");
            }
        } else {
            out.push_back(segment);
        }
        i = next;
    }
    std::string result;
    for (const auto segment : out) {
        result += '/';
        result += segment;
    }
    return result.empty() ? "/" : result;
}

}  // namespace

std::string HostWithPort(const std::string& host, std::uint16_t port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

std::string HttpUrl::HostHeader() const {
    if (port != (secure ? 443 : 80)) {
        return HostWithPort(host, port);
    }
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string HttpUrl::Origin() const {
    return (secure ? "https://" : "http://") + HostHeader();
}

std::string HttpUrl::ToString() const {
    return Origin() + target;
}

HostAndPort ParseHostAndPort(std::string_view authority) {
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            throw UrlError("Neplatná adresa serveru.");
        }
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                throw UrlError("Neplatná adresa serveru.");
            }
            port = after.substr(1);
        }
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || std::any_of(host.begin(), host.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || c == '%' || c == '\\';
        })) {
        throw UrlError("Neplatná adresa serveru.");
    }
    HostAndPort result;
    if (!port.empty()) {
        unsigned value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9' ||
                (value = value * 10 + static_cast<unsigned>(c - '0')) > 65535) {
                throw UrlError("Neplatné číslo portu.");
            }
        }
        if (value == 0 || port.size() > 5) {
            throw UrlError("Neplatné číslo portu.");
        }
        result.port = static_cast<std::uint16_t>(value);
    }
    result.host.resize(host.size());
    std::transform(host.begin(), host.end(), result.host.begin(), AsciiLower);
    return result;
}

HttpUrl ParseHttpUrl(std::string_view url) {
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            throw UrlError("Adresa obsahuje nepovolený znak.");
        }
    }
    HttpUrl result;
    std::string_view rest;
    if (StartsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else if (StartsWithNoCase(url, "https://")) {
        rest = url.substr(8);
        result.secure = true;
        result.port = 443;
    } else {
        throw UrlError("Podporována je jen adresa http:// nebo https://.");
    }
    const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, end);
    std::string_view target = rest.substr(end);
    if (authority.find('@') != std::string_view::npos) {
        throw UrlError("Adresa se jménem a heslem není podporována.");
    }
    const HostAndPort server = ParseHostAndPort(authority);
    result.host = server.host;
    result.port = server.port.value_or(result.port);
    target = target.substr(0, target.find('#'));
    result.target =
        target.empty() || target[0] != '/' ? "/" + std::string(target) : std::string(target);
    return result;
}

std::string ResolveLocation(const HttpUrl& base, std::string_view location) {
    if (HasScheme(location)) {
        return std::string(location);  // ParseHttpUrl then decides whether it may be followed
    }
    if (location.substr(0, 2) == "//") {
        return (base.secure ? "https:" : "http:") + std::string(location);
    }
    const std::string origin = base.Origin();
    std::string_view fragmentless = location.substr(0, location.find('#'));
    if (fragmentless.empty()) {
        return origin + base.target;
    }
    const size_t queryAt = std::min(fragmentless.find('?'), fragmentless.size());
    std::string path(fragmentless.substr(0, queryAt));
    const std::string query(fragmentless.substr(queryAt));
    const std::string_view basePath =
        std::string_view(base.target).substr(0, base.target.find('?'));
    if (path.empty()) {
        path = basePath;  // a query alone keeps the path
    } else if (path[0] != '/') {
        path = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + path;
    }
    return origin + RemoveDotSegments(path) + query;
}

std::u16string BlanksAsPercent20(const std::u16string& url) {
    std::u16string result;
    for (const char16_t c : url) {
        if (c == u' ') {
            result += u"%20";
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace vrbolan
