#include "platform/http/proxy_environment.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/http/ascii_text.h"

namespace vrbolan {
namespace {

constexpr std::uint16_t kCurlProxyPort = 1080;

std::vector<std::string_view> Items(std::string_view list) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i < list.size()) {
        const std::size_t end = std::min(list.find_first_of(", \t", i), list.size());
        if (end > i) {
            items.push_back(list.substr(i, end - i));
        }
        i = end + 1;
    }
    return items;
}

std::optional<std::uint32_t> Ipv4(std::string_view text) {
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        unsigned part = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            part = part * 10 + static_cast<unsigned>(text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || part > 255) {
            return std::nullopt;
        }
        value = value << 8 | part;
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.') {
                return std::nullopt;
            }
            ++i;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return value;
}

bool AddressMatches(std::string_view host, std::string_view entry) {
    const std::size_t slash = entry.find('/');
    const std::string_view address = entry.substr(0, slash);
    const auto hostV4 = Ipv4(host);
    const auto entryV4 = Ipv4(address);
    if (!hostV4 || !entryV4) {
        return slash == std::string_view::npos && EqualsNoCase(host, address);
    }
    int bits = 32;
    if (slash != std::string_view::npos) {
        const std::string_view prefix = entry.substr(slash + 1);
        if (prefix.empty() || prefix.size() > 2 ||
            prefix.find_first_not_of("0123456789") != std::string_view::npos ||
            (bits = std::stoi(std::string(prefix))) > 32) {
            return false;
        }
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*hostV4 & mask) == (*entryV4 & mask);
}

bool IsAddress(std::string_view host) {
    return Ipv4(host) || host.find(':') != std::string_view::npos;
}

}  // namespace

bool InNoProxyList(std::string_view host, std::string_view list) {
    const std::string_view trimmed = TrimSpaces(list);
    if (trimmed == "*") {
        return true;
    }
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    for (std::string_view entry : Items(list)) {
        if (IsAddress(host)) {
            if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
                entry = entry.substr(1, entry.size() - 2);
            }
            if (AddressMatches(host, entry)) {
                return true;
            }
            continue;
        }
        if (entry.front() == '.') {
            entry.remove_prefix(1);
        }
        if (!entry.empty() && entry.back() == '.') {
            entry.remove_suffix(1);
        }
        if (entry.empty() || entry.size() > host.size()) {
            continue;
        }
        const std::string_view tail = host.substr(host.size() - entry.size());
        if (EqualsNoCase(tail, entry) &&
            (tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

ProxyRoutes ProxiesFromEnvironment(const HttpUrl& url,
                                   const std::function<std::string(const char*)>& variable) {
    const auto first = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (std::string value = variable(name); !value.empty()) {
                return std::pair<std::string, const char*>{std::move(value), name};
            }
        }
        return std::pair<std::string, const char*>{};
    };
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const std::string list = variable(name); !list.empty()) {
            if (InNoProxyList(url.host, list)) {
                return {};
            }
            break;
        }
    }
    // Upper-case HTTP_PROXY stays unread: a web server hands a request's
    // "Proxy:" header to its scripts under that name.
    auto [address, name] =
        url.secure ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy"});
    if (address.empty()) {
        std::tie(address, name) = first({"all_proxy", "ALL_PROXY"});
    }
    if (address.empty()) {
        return {};
    }
    return {ParseProxyAddress(address, kCurlProxyPort, name)};
}

}  // namespace vrbolan
