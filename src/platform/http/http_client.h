#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/cookie_jar.h"
#include "platform/http/http_connection.h"
#include "platform/http/proxy_decisions.h"
#include "platform/http/response_head.h"
#include "platform/http/url.h"
#include "platform/os/output_stream.h"

namespace vrbolan {

// How long one request may take in all, redirects included: `total` from
// its start (zero: no limit). With `renewedByBody` each new piece of the body
// gives it `total` again, so it ends only after that long without one.
struct RequestTimeLimit {
    std::chrono::milliseconds total{0};
    bool renewedByBody = false;
};

struct HttpClientSettings {
    int maxRedirects = 0;  // 0: a redirect is a protocol error
    bool keepCookies = false;
    std::string userAgent = "Vrbolan-HTTP/1.0";
    std::string accept = "*/*";
    std::string contentType;  // sent as the request's Content-Type when not empty
    std::chrono::milliseconds connectTimeout{20000};
    std::chrono::milliseconds readTimeout{60000};  // longest silence within a response
    RequestTimeLimit limit;
    // Who decides the proxies; the system's settings unless set. Must outlive the client.
    ProxyDecisions* proxies = nullptr;

    // The transfer's client: redirects, cookies, the program's own name.
    static HttpClientSettings ForTransfer();
};

// What one GET asks for, made afresh for each request: the client keeps
// nothing of it for the next one.
struct HttpRequest {
    HttpUrl url;
    // "Range: bytes=first-" (closed at `last`, included, when set); a ranged
    // request asks for the bytes as they are stored (Accept-Encoding:
    // identity), so that the range counts bytes of the file itself.
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    // With a range: "If-Range: <validator>"; the caller gives a well-formed one.
    std::optional<std::string> ifRange;
    // With a range, instead: only that version ("If-Match" for an ETag,
    // "If-Unmodified-Since" for a date); another version answers 412.
    std::optional<std::string> ifMatch;

    static HttpRequest To(const std::u16string& url);  // UrlError for an address it will not send
};

// An HTTP/1.1 client over http and https: GET into a stream or into memory,
// HEAD, an open-ended range, redirects and cookies as its settings say,
// keep-alive between requests to the same server, through the proxies that
// its settings choose for each address. A redirect from https to
// http is refused (TlsError). A status outside 2xx throws ProtocolError;
// failures of the connection or of the response throw NetworkError; a URL it
// will not send throws UrlError. All of it runs on the calling thread, except
// Abort(), which any thread may call.
class HttpClient {
  public:
    explicit HttpClient(HttpClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Get(const HttpRequest& request, OutputStream& out);
    void Get(const std::u16string& url, OutputStream& out) { Get(HttpRequest::To(url), out); }
    std::string GetToMemory(const HttpRequest& request);
    std::string GetToMemory(const std::u16string& url) { return GetToMemory(HttpRequest::To(url)); }
    // The response's Content-Length; -1 when it has none.
    std::int64_t Head(const std::u16string& url);

    // Status of the last response received, also after an error; -1 when
    // the last request received none.
    int ResponseCode() const { return lastHead_.status == 0 ? -1 : lastHead_.status; }
    const ResponseHead& LastResponse() const { return lastHead_; }
    // The address the last request was answered from, after its redirects.
    const HttpUrl& AnsweredUrl() const { return answeredUrl_; }
    // Content-Length of the last response, -1 when it had none.
    std::int64_t ResponseContentLength() const { return contentLength_; }

    const HttpClientSettings& Settings() const { return settings_; }
    // The limit of the next requests.
    void SetTimeLimit(RequestTimeLimit limit) { settings_.limit = limit; }

    bool Connected() const { return connection_.IsOpen(); }
    // Closes the connection; from inside a work event it ends the running
    // request with a NetworkError once the event returns.
    void Disconnect();

    // Any thread: ends the running or next request at once with a
    // NetworkError, until ResetAbort().
    void Abort();
    void ResetAbort() { abort_.store(false); }

    // Raised on the requesting thread when the body of a successful response
    // starts, and after each piece with the body bytes so far.
    std::function<void()> onWorkBegin;
    std::function<void(std::int64_t)> onWork;

    static constexpr std::size_t kBufferSize = 256 * 1024;
    // Interim answers (1xx) allowed before the real one; all heads of one
    // request together stay within ResponseHeadParser::kMaxTotal bytes.
    static constexpr int kMaxInterim = 10;

  private:
    enum class Framing { kNone, kLength, kChunked, kUntilClose };

    void Perform(const char* method, const HttpRequest& request, OutputStream* out);
    bool Exchange(const char* method, const HttpRequest& request, OutputStream* out, bool final,
                  HttpUrl& redirectTo);
    void SendRequest(const char* method, const HttpRequest& request);
    void ReadHead();
    Framing FramingOf(const char* method) const;
    void ReadBody(Framing framing, OutputStream* out, bool events);
    std::size_t Fill();
    void Deliver(OutputStream* out, const char* data, std::size_t size, std::int64_t& count,
                 bool events);
    bool KeepAlive(Framing framing) const;
    // `wait`, cut to what the request's time limit leaves; NetworkError when
    // nothing is left.
    std::chrono::milliseconds Within(std::chrono::milliseconds wait) const;

    HttpClientSettings settings_;
    HttpConnection connection_;
    std::string connectedTo_;  // scheme, host and port of the open connection
    CookieJar cookies_;
    ResponseHead lastHead_;
    HttpUrl answeredUrl_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;  // unread bytes in buffer_
    std::int64_t contentLength_ = -1;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    bool disconnectRequested_ = false;
    std::atomic<bool> abort_{false};
};

}  // namespace vrbolan
