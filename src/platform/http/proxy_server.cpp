#include "platform/http/proxy_server.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/http/ascii_text.h"
#include "platform/http/url.h"

namespace vrbolan {
namespace {

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = AsciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text, std::string_view source) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high < 0 ? -1 : HexValue(text[i + 2]);
        if (low < 0) {
            throw UrlError("Proxy server z nastavení " + std::string(source) +
                           " má v přihlašovacích údajích neplatný znak %.");
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string ProxyServer::Name() const {
    return HostWithPort(host, port);
}

std::string ProxyServer::Authorization() const {
    return user.empty() ? std::string() : "Basic " + Base64(user + ":" + password);
}

ProxyStatusError ProxyLoginError(const ProxyServer& proxy) {
    return ProxyStatusError(407, "Proxy server " + proxy.Name() +
                                     (proxy.user.empty() ? " požaduje přihlášení (HTTP 407)."
                                                         : " nepřijal jméno a heslo (HTTP 407)."));
}

ProxyServer ParseProxyAddress(std::string_view address, std::uint16_t defaultPort,
                              std::string_view source) {
    // The address may hold a password: the texts name only the setting.
    const std::string quoted = "z nastavení " + std::string(source);
    std::string_view rest = TrimSpaces(address);
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        if (!EqualsNoCase(rest.substr(0, scheme), "http")) {
            throw UrlError("Proxy server " + quoted +
                           " nelze použít: podporován je jen proxy server http://.");
        }
        rest.remove_prefix(scheme + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    ProxyServer server;
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = rest.substr(0, at);
        const std::size_t colon = credentials.find(':');
        server.user = PercentDecoded(credentials.substr(0, colon), source);
        if (colon != std::string_view::npos) {
            server.password = PercentDecoded(credentials.substr(colon + 1), source);
        }
        rest.remove_prefix(at + 1);
    }
    try {
        const HostAndPort hostAndPort = ParseHostAndPort(rest);
        server.host = hostAndPort.host;
        server.port = hostAndPort.port.value_or(defaultPort);
    } catch (const UrlError& e) {
        throw UrlError("Proxy server " + quoted + " nelze použít: " + e.what());
    }
    return server;
}

}  // namespace vrbolan
