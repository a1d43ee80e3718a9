#include "platform/os/system_proxies.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/windows_proxy_lists.h"
#include "platform/text/utf.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

// WinHTTP hands out its texts from GlobalAlloc.
struct GlobalText {
    explicit GlobalText(LPWSTR text) : text(text) {}
    ~GlobalText() {
        if (text) {
            GlobalFree(text);
        }
    }
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;

    std::string Utf8() const { return text ? Utf16ToUtf8(FromWide(text)) : std::string(); }

    LPWSTR text;
};

// Whether the network announced no configuration script. Looking again for
// every new server would cost each of them the same wait.
std::atomic<bool> nothingDetected{false};

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};

// The routes an automatic configuration gives for the address (a script at
// `scriptUrl`, or one the network announces), or nothing when there is no
// answer: no script found, or one that cannot be fetched or run.
std::optional<ProxyRoutes> AutomaticRoutes(const HttpUrl& url, LPCWSTR scriptUrl) {
    const std::unique_ptr<void, InternetHandleCloser> session(
        WinHttpOpen(L"Vrbolan", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return std::nullopt;
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (scriptUrl) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    const std::wstring address = ToWide(Utf8ToUtf16(url.ToString()));
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session.get(), address.c_str(), &options, &info)) {
        if (GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED) {
            nothingDetected = true;
        }
        return std::nullopt;
    }
    const GlobalText proxy(info.lpszProxy);
    const GlobalText bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || InBypassList(url, bypass.Utf8())) {
        return ProxyRoutes{ProxyRoute{}};
    }
    return RoutesOfAnswer(proxy.Utf8());
}

}  // namespace

// As the system's own programs do: an automatic configuration first, when
// the user turned one on; when it has no answer, the fixed proxy unless the
// bypass list names the address; otherwise directly.
// The fixed proxy for `url`, unless its bypass list names it.
ProxyRoutes FixedRoutes(const HttpUrl& url, const GlobalText& proxy, const GlobalText& bypass) {
    if (!proxy.text || InBypassList(url, bypass.Utf8())) {
        return {};
    }
    if (auto fixed = FixedProxyFor(proxy.Utf8(), url.secure)) {
        return {std::move(*fixed)};
    }
    return {};
}

ProxyRoutes SystemProxiesFor(const HttpUrl& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return {};
    }
    const GlobalText scriptUrl(config.lpszAutoConfigUrl);
    const GlobalText proxy(config.lpszProxy);
    const GlobalText bypass(config.lpszProxyBypass);
    if (scriptUrl.text) {
        if (auto routes = AutomaticRoutes(url, scriptUrl.text)) {
            return std::move(*routes);
        }
    }
    if (config.fAutoDetect && !nothingDetected) {
        if (auto routes = AutomaticRoutes(url, nullptr)) {
            return std::move(*routes);
        }
    }
    return FixedRoutes(url, proxy, bypass);
}

ProxyRoutes FixedProxiesFor(const HttpUrl& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return {};
    }
    const GlobalText scriptUrl(config.lpszAutoConfigUrl);
    return FixedRoutes(url, GlobalText(config.lpszProxy), GlobalText(config.lpszProxyBypass));
}

}  // namespace vrbolan
