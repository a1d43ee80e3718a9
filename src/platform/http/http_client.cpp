/*
 * Sends a GET or HEAD, follows its redirects and hands the body to an output stream. Perform sets
 * up the state of one request and calls Exchange once per address; Exchange picks or opens a
 * connection, sends the request, reads the head and then names the next address, throws, or lets
 * ReadBody pass the body on through Deliver. ReadHead and ReadBody share the window begin_ to end_
 * in buffer_, because the read that completes the head may already hold body bytes. connectedTo_
 * tells what the open connection may be reused for and is cleared with each close.
 */
#include "platform/http/http_client.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/http/ascii_text.h"
#include "platform/http/chunked_decoder.h"
#include "platform/http/header_values.h"
#include "platform/os/tls_errors.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

constexpr int kMaxInMemoryBody = 16 * 1024 * 1024;

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ContainsToken(std::string_view list, std::string_view token) {
    for (const auto item : SplitList(list)) {
        if (EqualsNoCase(item, token)) {
            return true;
        }
    }
    return false;
}

// Every Content-Length value (repeated or as a list) must be the same number.
std::int64_t ContentLengthOf(const ResponseHead& head) {
    const std::string all = head.Joined("Content-Length");
    if (all.empty()) {
        return -1;
    }
    std::int64_t result = -1;
    for (const auto item : SplitList(all)) {
        // Eighteen digits fit a 64-bit integer, so stoll cannot overflow. The digit check also
        // keeps signs out, which leaves -1 free to mean that no length was seen yet.
        if (item.empty() || item.size() > 18 ||
            !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw BadResponseError("Server poslal neplatnou délku obsahu.");
        }
        const std::int64_t value = std::stoll(std::string(item));
        if (result != -1 && value != result) {
            throw BadResponseError("Server poslal rozporné délky obsahu.");
        }
        result = value;
    }
    return result;
}

class MemorySink : public OutputStream {
  public:
    void Write(const char* data, std::size_t size) override {
        // Tested before the append, so the text never grows past the limit; exactly the limit
        // still passes. The exception leaves through ReadBody, and Exchange then closes the
        // connection.
        if (text.size() + size > kMaxInMemoryBody) {
            throw BadResponseError("Odpověď serveru je příliš dlouhá.");
        }
        text.append(data, size);
    }
    std::string text;
};

// The wait the server asked for with Retry-After, when it did.
std::optional<std::chrono::seconds> RetryAfterOf(const ResponseHead& head) {
    const auto value = head.Find("Retry-After");
    if (!value) {
        return std::nullopt;
    }
    const auto date = head.Find("Date");
    return ParseRetryAfter(
        *value, date ? ParseHttpDate(*date) : std::nullopt,
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// What a connection along `route` can carry again: plain http through a
// proxy goes to any server, everything else to its own server only.
std::string ConnectionKey(const HttpUrl& url, const ProxyRoute& route) {
    if (!route) {
        return url.Origin();
    }
    // For http through proxy P the key is "http: via P" for any server. An https connection is a
    // tunnel to one server, so its origin stays in the key.
    return (url.secure ? url.Origin() : std::string("http:")) + " via " + route->Name();
}

// Whether a connection with `key` went along one of `routes` for `url`.
bool CarriesTo(const std::string& key, const HttpUrl& url, const ProxyRoutes& routes) {
    if (routes.empty()) {
        return key == ConnectionKey(url, ProxyRoute{});
    }
    // Any listed route will do, not just the first, so a connection made over a fallback is kept.
    return std::any_of(routes.begin(), routes.end(),
                       [&](const ProxyRoute& route) { return key == ConnectionKey(url, route); });
}

}  // namespace

HttpClientSettings HttpClientSettings::ForTransfer() {
    HttpClientSettings s;
    s.maxRedirects = 15;
    s.keepCookies = true;
    s.userAgent = "Vrbolan akcelerator";
    s.accept = "text/html, */*";
    s.contentType = "text/html";
    return s;
}

HttpRequest HttpRequest::To(const std::u16string& url) {
    return HttpRequest{ParseHttpUrl(Utf16ToUtf8(url)), {}, {}, {}, {}};
}

HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(std::move(settings)), buffer_(kBufferSize) {}

HttpClient::~HttpClient() = default;

void HttpClient::Get(const HttpRequest& request, OutputStream& out) {
    Perform("GET", request, &out);
}

std::string HttpClient::GetToMemory(const HttpRequest& request) {
    MemorySink sink;
    Perform("GET", request, &sink);
    return std::move(sink.text);
}

std::int64_t HttpClient::Head(const std::u16string& url) {
    Perform("HEAD", HttpRequest::To(url), nullptr);
    return contentLength_;
}

// For the requesting thread only, since it changes plain members. The flag makes Deliver throw
// after the running event returns; Perform clears it for the next request.
void HttpClient::Disconnect() {
    disconnectRequested_ = true;
    connection_.Close();
    connectedTo_.clear();
}

void HttpClient::Abort() {
    // The flag is set before the interrupt: a wait that breaks off then finds it in Exchange and
    // does not try again on a new connection.
    abort_.store(true);
    connection_.Interrupt();
}

void HttpClient::Perform(const char* method, const HttpRequest& request, OutputStream* out) {
    lastHead_ = ResponseHead{};
    contentLength_ = -1;
    disconnectRequested_ = false;
    deadline_ = settings_.limit.total.count() > 0
                    ? std::chrono::steady_clock::now() + settings_.limit.total
                    : std::chrono::steady_clock::time_point::max();
    HttpRequest current = request;
    const char* currentMethod = method;
    for (int redirects = 0;; ++redirects) {
        HttpUrl next;
        answeredUrl_ = current.url;
        // With maxRedirects at 15, passes 0 to 14 may redirect and pass 15 is final: at most 16
        // requests, which share the deadline set above.
        if (!Exchange(currentMethod, current, out, redirects >= settings_.maxRedirects, next)) {
            return;
        }
        if (lastHead_.status == 303 && std::string_view(currentMethod) != "HEAD") {
            currentMethod = "GET";
        }
        current.url = std::move(next);
    }
}

// One request and its response. Returns true with `redirectTo` set when the
// response is a redirect to follow; otherwise the request is complete.
bool HttpClient::Exchange(const char* method, const HttpRequest& request, OutputStream* out,
                          bool final, HttpUrl& redirectTo) {
    const HttpUrl& url = request.url;
    ProxyDecisions& proxies = settings_.proxies ? *settings_.proxies : ProxyDecisions::System();
    const ProxyRoutes routes = proxies.For(url, settings_.connectTimeout, abort_);
    bool reused =
        connection_.IsOpen() && connection_.IsIdle() && CarriesTo(connectedTo_, url, routes);
    for (;;) {
        if (abort_.load()) {
            throw NetworkError("Spojení bylo přerušeno.");
        }
        if (!reused) {
            connection_.Close();
            connectedTo_.clear();
            connection_.Connect(url, routes, Within(settings_.connectTimeout), abort_);
            connectedTo_ = ConnectionKey(url, connection_.Route());
        }
        // Bytes left from a failed first try or an earlier answer must not be read as this head.
        begin_ = end_ = 0;
        try {
            SendRequest(method, request);
            ReadHead();
            break;
        } catch (const NetworkError&) {
            // A kept-alive connection the server has closed meanwhile: one
            // more try on a new connection.
            if (!reused || lastHead_.status != 0 || abort_.load()) {
                // A status other than 0 means that some head, even an interim one, has arrived:
                // the server has begun to answer, so the request is not sent twice.
                connection_.Close();
                connectedTo_.clear();
                throw;
            }
            // Limits the loop to two tries, as a failure on the new connection is passed on.
            reused = false;
        }
    }
    // Cookies are taken from redirects and errors too, before the status is judged, so the request
    // to the next address can already send them.
    if (settings_.keepCookies) {
        const auto now = std::chrono::system_clock::now();
        for (const auto& [name, value] : lastHead_.headers) {
            if (EqualsNoCase(name, "Set-Cookie")) {
                cookies_.Store(url, value, now);
            }
        }
    }
    const Framing framing = FramingOf(method);
    contentLength_ = ContentLengthOf(lastHead_);
    const int status = lastHead_.status;
    const auto location = lastHead_.Find("Location");
    const bool follow = settings_.maxRedirects > 0 && IsRedirect(status) && location;
    if (status < 200 || status > 299) {
        // Copied first, because Close() resets the connection's route.
        const ProxyRoute proxy = connection_.Route();
        connection_.Close();  // an unwanted body is not worth reading
        connectedTo_.clear();
        // Over https the proxy only carries a tunnel, so a 407 seen here came from the server
        // itself and is an ordinary error.
        if (status == 407 && proxy && !url.secure) {
            throw ProxyLoginError(*proxy);
        }
        if (follow && !final) {
            redirectTo = ParseHttpUrl(ResolveLocation(url, *location));
            if (url.secure && !redirectTo.secure) {
                // A download that started secure stays secure.
                throw MakeTlsError(TlsFailure::kDowngrade, url.host);
            }
            return true;
        }
        // A redirect lands here when no more are allowed, when it has no Location, or when
        // following is off; only the first case gets the message about too many.
        throw ProtocolError(status,
                            (follow ? "Server přesměroval požadavek příliš mnohokrát (HTTP "
                                    : "Server odpověděl chybou (HTTP ") +
                                std::to_string(status) + ").",
                            RetryAfterOf(lastHead_));
    }
    try {
        ReadBody(framing, out, out != nullptr);
    } catch (...) {
        // The rest of this body must not be read as the next answer.
        connection_.Close();
        connectedTo_.clear();
        throw;
    }
    // Bytes beyond the end of the body belong to no request, as none is sent ahead, and would be
    // taken for the next head.
    if (!KeepAlive(framing) || begin_ != end_) {
        connection_.Close();
        connectedTo_.clear();
    }
    return false;
}

void HttpClient::SendRequest(const char* method, const HttpRequest& asked) {
    const HttpUrl& url = asked.url;
    std::string request;
    request.reserve(512);
    // A proxy carrying plain http is told the whole address.
    const ProxyRoute& proxy = url.secure ? ProxyRoute{} : connection_.Route();
    request += method;
    request += ' ';
    request += proxy ? url.ToString() : url.target;
    request += " HTTP/1.1\r\nHost: ";
    request += url.HostHeader();
    request += "\r\nUser-Agent: ";
    request += settings_.userAgent;
    request += "\r\nAccept: ";
    request += settings_.accept;
    request += "\r\n";
    if (!settings_.contentType.empty()) {
        request += "Content-Type: " + settings_.contentType + "\r\n";
    }
    if (proxy && !proxy->user.empty()) {
        request += "Proxy-Authorization: " + proxy->Authorization() + "\r\n";
    }
    // A `first` of 100 and a `last` of 199 give "bytes=100-199"; without `last` it is
    // "bytes=100-". Without `first` the validators are not sent at all, and ifMatch wins when both
    // are set.
    if (asked.first) {
        request += "Range: bytes=" + std::to_string(*asked.first) + "-" +
                   (asked.last ? std::to_string(*asked.last) : std::string()) +
                   "\r\nAccept-Encoding: identity\r\n";
        if (asked.ifMatch) {
            request += (IsStrongETag(*asked.ifMatch) ? "If-Match: " : "If-Unmodified-Since: ") +
                       *asked.ifMatch + "\r\n";
        } else if (asked.ifRange) {
            request += "If-Range: " + *asked.ifRange + "\r\n";
        }
    }
    if (settings_.keepCookies) {
        const std::string cookies = cookies_.HeaderFor(url, std::chrono::system_clock::now());
        if (!cookies.empty()) {
            request += "Cookie: " + cookies + "\r\n";
        }
    }
    request += "\r\n";
    connection_.SendAll(request, Within(settings_.connectTimeout), abort_);
}

void HttpClient::ReadHead() {
    std::size_t headBytes = 0;
    for (int interim = 0;; ++interim) {
        // Counts from 0, so ten interim answers may precede the real one; headBytes runs on over
        // all of them.
        if (interim > kMaxInterim) {
            throw BadResponseError("Server poslal příliš mnoho průběžných odpovědí.");
        }
        ResponseHeadParser parser;
        while (!parser.Done()) {
            if (begin_ == end_ && Fill() == 0) {
                throw NetworkError("Server ukončil spojení bez odpovědi.");
            }
            const std::size_t used =
                parser.Feed(std::string_view(buffer_.data() + begin_, end_ - begin_));
            begin_ += used;
            headBytes += used;
            if (headBytes > ResponseHeadParser::kMaxTotal) {
                throw BadResponseError("Server poslal příliš dlouhou hlavičku.");
            }
        }
        lastHead_ = parser.Head();
        // Interim answers (100 Continue, 103 Early Hints) precede the real one.
        if (lastHead_.status >= 200 || lastHead_.status == 101) {
            // 101 returns too instead of waiting for a further answer; Exchange then reports it as
            // an error status.
            return;
        }
    }
}

HttpClient::Framing HttpClient::FramingOf(const char* method) const {
    const int status = lastHead_.status;
    if (std::string_view(method) == "HEAD" || status == 204 || status == 304 || status < 200) {
        return Framing::kNone;
    }
    // Transfer-Encoding outranks Content-Length. "gzip, chunked" counts as chunked, while a list
    // that ends otherwise leaves only the close to mark the end.
    const std::string encoding = lastHead_.Joined("Transfer-Encoding");
    if (!encoding.empty()) {
        const std::string_view last = SplitList(encoding).back();
        return EqualsNoCase(last, "chunked") ? Framing::kChunked : Framing::kUntilClose;
    }
    return lastHead_.Find("Content-Length") ? Framing::kLength : Framing::kUntilClose;
}

bool HttpClient::KeepAlive(Framing framing) const {
    if (framing == Framing::kUntilClose || disconnectRequested_ ||
        (!lastHead_.Joined("Transfer-Encoding").empty() && lastHead_.Find("Content-Length"))) {
        // An answer with both Transfer-Encoding and Content-Length leaves its end in doubt, so
        // nothing after it on this connection is read.
        return false;
    }
    const std::string connection = lastHead_.Joined("Connection");
    if (lastHead_.minorVersion == 0) {
        return ContainsToken(connection, "keep-alive");
    }
    return !ContainsToken(connection, "close");
}

std::chrono::milliseconds HttpClient::Within(std::chrono::milliseconds wait) const {
    if (deadline_ == std::chrono::steady_clock::time_point::max()) {
        return wait;
    }
    // The cast drops fractions: with 0.4 ms left this is 0 and throws. With 1500 ms left a wait of
    // 60000 becomes 1500.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        throw NetworkError("Server příliš dlouho neodpovídá.", NetworkFailure::kNoAnswer);
    }
    return std::min(wait, left);
}

// Reads more bytes into the buffer behind the unread ones; 0 at the end.
std::size_t HttpClient::Fill() {
    // Callers come here only with nothing unread, so the whole buffer is free again. Without the
    // reset the room behind end_ would shrink to nothing, and a read of 0 bytes would look like
    // the end.
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
    const std::size_t n = connection_.Receive(buffer_.data() + end_, buffer_.size() - end_,
                                              Within(settings_.readTimeout), abort_);
    end_ += n;
    return n;
}

void HttpClient::Deliver(OutputStream* out, const char* data, std::size_t size, std::int64_t& count,
                         bool events) {
    if (out) {
        // The data may lie in buffer_, which the next Fill() overwrites, so the stream must be
        // done with it on return.
        out->Write(data, size);
    }
    count += static_cast<std::int64_t>(size);
    if (settings_.limit.renewedByBody && size > 0) {
        deadline_ = std::chrono::steady_clock::now() + settings_.limit.total;
    }
    if (events && onWork) {
        onWork(count);
    }
    // Checked last, since Disconnect() may just have been called from onWork; the read loop would
    // otherwise go on with a closed connection.
    if (disconnectRequested_) {
        throw NetworkError("Spojení bylo ukončeno.");
    }
}

void HttpClient::ReadBody(Framing framing, OutputStream* out, bool events) {
    if (framing == Framing::kNone) {
        return;
    }
    if (events && onWorkBegin) {
        onWorkBegin();
    }
    std::int64_t count = 0;
    if (framing == Framing::kLength) {
        std::int64_t left = contentLength_;
        while (left > 0) {
            if (begin_ == end_ && Fill() == 0) {
                throw NetworkError("Server ukončil spojení před koncem dat.");
            }
            // Takes no more than the body's share: with 300 bytes left and 500 in the buffer, 200
            // stay unread and Exchange closes the connection.
            const auto take = static_cast<std::size_t>(
                std::min<std::int64_t>(left, static_cast<std::int64_t>(end_ - begin_)));
            const char* data = buffer_.data() + begin_;
            begin_ += take;
            left -= static_cast<std::int64_t>(take);
            Deliver(out, data, take, count, events);
        }
        return;
    }
    if (framing == Framing::kUntilClose) {
        for (;;) {
            if (begin_ == end_ && Fill() == 0) {
                // Over TLS only the server's closing message shows the end;
                // anyone on the way can cut the connection.
                if (connection_.CutShort()) {
                    throw NetworkError("Server ukončil zabezpečené spojení před koncem dat.");
                }
                return;
            }
            const char* data = buffer_.data() + begin_;
            const std::size_t take = end_ - begin_;
            begin_ = end_;
            Deliver(out, data, take, count, events);
        }
    }
    ChunkedDecoder decoder;
    // The decoder, not the connection, decides where the body ends, so a close before Done() is an
    // error. One step may consume input and still yield no body, which is then not delivered.
    while (!decoder.Done()) {
        if (begin_ == end_ && Fill() == 0) {
            throw NetworkError("Server ukončil spojení před koncem dat.");
        }
        const auto step = decoder.Feed(std::string_view(buffer_.data() + begin_, end_ - begin_));
        begin_ += step.consumed;
        if (!step.body.empty()) {
            Deliver(out, step.body.data(), step.body.size(), count, events);
        }
    }
}

}  // namespace vrbolan
