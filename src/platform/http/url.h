#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrbolan {

// An absolute http:// or https:// address split for a request.
struct HttpUrl {
    bool secure = false;  // https
    std::string host;     // lower case; an IPv6 literal without its brackets
    std::uint16_t port = 80;
    std::string target;  // path and query as sent, starting with "/"; no fragment

    std::string HostHeader() const;
    std::string ToString() const;
    std::string Origin() const;  // scheme, host and port: "https://h:8443"
};

struct HostAndPort {
    std::string host;  // lower case; an IPv6 literal without its brackets
    std::optional<std::uint16_t> port;
};

// "host", "host:port", "[v6]" or "[v6]:port" of an address; a bad host or
// port throws UrlError.
HostAndPort ParseHostAndPort(std::string_view authority);

// "host:port", an IPv6 literal in brackets.
std::string HostWithPort(const std::string& host, std::uint16_t port);

// Refuses (UrlError) anything that could change the request beyond its
// address: a scheme other than http and https, control characters, spaces,
// user information, a bad port. Bytes above 0x7F in the path are sent as they are.
HttpUrl ParseHttpUrl(std::string_view url);

// The address with each blank written as "%20", as the catalogue's addresses
// carry file names with blanks that a request may not.
std::u16string BlanksAsPercent20(const std::u16string& url);

// The absolute address a Location header points to, resolved against the
// address that was asked for (absolute, scheme-relative, absolute-path and
// relative references, with "." and ".." segments removed).
std::string ResolveLocation(const HttpUrl& base, std::string_view location);

}  // namespace vrbolan
