/*
 * Reads three kinds of Windows proxy text: the fixed setting, the answer of an automatic
 * configuration and the bypass list. One splitter cuts each of them into trimmed views, so the
 * caller's text must stay alive while they are used. The public functions keep no state and do not
 * call one another. The bypass test hands each entry to a parser that takes off scheme and port
 * before a wildcard match of the host. Where a proxy is chosen, a text offering only unusable
 * kinds throws, while an empty one gives an empty result.
 */
#include "platform/http/windows_proxy_lists.h"

#include <vector>

#include "platform/errors.h"
#include "platform/http/ascii_text.h"

namespace vrbolan {
namespace {

constexpr std::uint16_t kWindowsProxyPort = 80;

// Blank pieces yield no entry, so "a;; b" gives "a" and "b". The views point into `list`.
std::vector<std::string_view> Entries(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> entries;
    std::size_t i = 0;
    while (i < list.size()) {
        const std::size_t end = std::min(list.find_first_of(separators, i), list.size());
        if (const std::string_view entry = TrimSpaces(list.substr(i, end - i)); !entry.empty()) {
            entries.push_back(entry);
        }
        i = end + 1;
    }
    return entries;
}

// A pattern with '*' for any run of characters, case ignored.
bool Matches(std::string_view text, std::string_view pattern) {
    std::size_t t = 0, p = 0;
    // The latest '*' and where the text it swallows ends. On a mismatch it swallows one character
    // more and matching goes on behind it; earlier stars need no second try. For "a.b.cz" against
    // "*.cz" the '.' fits at index 1, 'c' fails at 'b', and the '.' fits again at index 3.
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, and stars left over stand for an empty run: "intra*" names "intra".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool EntryNames(const HttpUrl& url, std::string_view entry) {
    if (EqualsNoCase(entry, "<local>")) {
        // The colon test keeps out IPv6 literals, which may have no dot either.
        return url.host.find('.') == std::string::npos && url.host.find(':') == std::string::npos;
    }
    if (const std::size_t scheme = entry.find("://"); scheme != std::string_view::npos) {
        if (!EqualsNoCase(entry.substr(0, scheme), url.secure ? "https" : "http")) {
            return false;
        }
        entry.remove_prefix(scheme + 3);
    }
    // From here `entry` shrinks to the port with its colon, or to nothing: "[::1]:8080" leaves
    // host "::1" and ":8080".
    std::string_view host = entry;
    if (!entry.empty() && entry.front() == '[') {
        const std::size_t close = entry.find(']');
        host = entry.substr(1, close == std::string_view::npos ? entry.size() : close - 1);
        entry.remove_prefix(close == std::string_view::npos ? entry.size() : close + 1);
    } else if (const std::size_t colon = entry.rfind(':');
               colon != std::string_view::npos && entry.find(':') == colon) {
        host = entry.substr(0, colon);
        entry.remove_prefix(colon);
    } else {
        // No colon, or several without brackets: a bare IPv6 pattern such as "fe80::1", whose last
        // group must not be taken for a port.
        entry = {};
    }
    // Compared as text, so ":0443" does not name port 443. A lone ":" sets no condition.
    if (entry.size() > 1 && entry.front() == ':' && entry.substr(1) != std::to_string(url.port)) {
        return false;
    }
    return Matches(url.host, host);
}

}  // namespace

// An entry for the scheme wins wherever it stands; the first one without "=" is only the fallback.
// "p:3128;https=q:8443" gives q:8443 for https and p:3128 for http.
std::optional<ProxyServer> FixedProxyFor(std::string_view setting, bool secure) {
    std::optional<ProxyServer> forAll;
    bool webProxy = false;  // one for http or https at all
    bool other = false;     // one for another protocol (SOCKS, FTP)
    for (const std::string_view entry : Entries(setting, "; \t")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            webProxy = true;
            if (!forAll) {
                forAll = ParseProxyAddress(entry, kWindowsProxyPort, "systému");
            }
            continue;
        }
        const std::string_view scheme = entry.substr(0, equals);
        if (EqualsNoCase(scheme, secure ? "https" : "http")) {
            return ParseProxyAddress(entry.substr(equals + 1), kWindowsProxyPort, "systému");
        }
        const bool web = EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
        // The other web scheme counts too: "http=p:8080;socks=s:1080" asked for https returns
        // nothing instead of throwing.
        webProxy = webProxy || web;
        other = other || !web;
    }
    // Only a SOCKS proxy set: going around it would be the silent direct
    // connection the settings do not allow.
    if (!webProxy && other) {
        throw UrlError(
            "Nastavení proxy v systému nabízí jen proxy servery, se kterými program neumí "
            "pracovat (SOCKS).");
    }
    return forAll;
}

ProxyRoutes RoutesOfAnswer(std::string_view answer) {
    ProxyRoutes routes;
    bool skipped = false;
    // Blanks split too, so a keyword and its server are separate words: "SOCKS s:1080; PROXY
    // p:8080" becomes four, and only the last gives a route.
    const std::vector<std::string_view> words = Entries(answer, "; \t");
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (EqualsNoCase(word, "DIRECT")) {
            routes.emplace_back();
        } else if (EqualsNoCase(word, "PROXY") || EqualsNoCase(word, "HTTP")) {
            continue;  // the server follows as the next word
        } else if (EqualsNoCase(word, "SOCKS") || EqualsNoCase(word, "SOCKS4") ||
                   EqualsNoCase(word, "SOCKS5") || EqualsNoCase(word, "HTTPS")) {
            skipped = true;
            ++i;  // and its server
        } else if (word.find('=') != std::string_view::npos) {
            skipped = true;  // "socks=host:port"
        } else {
            routes.emplace_back(
                ParseProxyAddress(word, kWindowsProxyPort, "automatické konfigurace"));
        }
    }
    // An empty answer skips nothing, so it returns no routes instead of throwing.
    if (routes.empty() && skipped) {
        throw UrlError(
            "Automatická konfigurace proxy nabízí jen proxy servery, se kterými program neumí "
            "pracovat (SOCKS nebo HTTPS).");
    }
    return routes;
}

// Commas separate entries here as well.
bool InBypassList(const HttpUrl& url, std::string_view list) {
    for (const std::string_view entry : Entries(list, "; \t,")) {
        if (EntryNames(url, entry)) {
            return true;
        }
    }
    return false;
}

}  // namespace vrbolan
