#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/http/chunked_decoder.h"
#include "platform/http/response_head.h"
#include "platform/http/url.h"

namespace vrbolan {
namespace {

using namespace std::string_literals;

TEST(ParseHttpUrl, SplitsAddresses) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* target;
    };
    const Case cases[] = {
        {"http://example.com", "example.com", 80, "/"},
        {"HTTP://Example.COM:8080/a/b?x=1#frag", "example.com", 8080, "/a/b?x=1"},
        {"http://h?q", "h", 80, "/?q"},
        {"http://[::1]:81/x", "::1", 81, "/x"},
        {"http://h/My%20App.exe", "h", 80, "/My%20App.exe"},
        {"http://h/Přehrávač.exe", "h", 80, "/Přehrávač.exe"},
        {"https://h/x", "h", 443, "/x"},
        {"HTTPS://h:8443", "h", 8443, "/"},
    };
    for (const auto& c : cases) {
        const HttpUrl url = ParseHttpUrl(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.target, c.target) << c.url;
    }
    EXPECT_EQ(ParseHttpUrl("http://[::1]:81/x").HostHeader(), "[::1]:81");
    EXPECT_EQ(ParseHttpUrl("http://h:80/x").HostHeader(), "h");
    EXPECT_EQ(ParseHttpUrl("https://h:443/x").HostHeader(), "h");
    EXPECT_EQ(ParseHttpUrl("https://h:80/x").ToString(), "https://h:80/x");
    EXPECT_TRUE(ParseHttpUrl("HTTPS://h/").secure);
    EXPECT_FALSE(ParseHttpUrl("http://h/").secure);
}

// Anything that could add a header, change the request line or reach
// another scheme is refused before a byte is sent.
TEST(ParseHttpUrl, RefusesAddressesThatWouldChangeTheRequest) {
    for (const std::string& url : std::initializer_list<std::string>{
             "http://h/a\r\nX-Injected: 1", "http://h/a\nb", "http://h/a b", "http://h/a\tb",
             "http://h/\x7f", "http://h/a\0b"s, "httpx://h/", "ftp://h/x", "file:///etc/passwd",
             "h/x", "http://", "http://:80/", "http://user:pw@h/", "http://h:0/", "http://h:65536/",
             "http://h:8x/", "http://[::1/", "http://h\\x/"}) {
        EXPECT_THROW(ParseHttpUrl(url), UrlError) << url.c_str();
    }
}

TEST(ResolveLocation, FollowsEveryKindOfReference) {
    const HttpUrl base = ParseHttpUrl("http://h:81/dir/sub/file.exe?x=1");
    const std::pair<const char*, const char*> cases[] = {
        {"http://other/x", "http://other/x"},
        {"//other:82/y", "http://other:82/y"},
        {"/abs/path", "http://h:81/abs/path"},
        {"rel.exe", "http://h:81/dir/sub/rel.exe"},
        {"../up.exe?a=b", "http://h:81/dir/up.exe?a=b"},
        {"../../../../top", "http://h:81/top"},
        {"./same/./x", "http://h:81/dir/sub/same/x"},
        {"?only=query", "http://h:81/dir/sub/file.exe?only=query"},
        {"https://secure/x", "https://secure/x"},
        {"ftp://other/x", "ftp://other/x"},  // resolved; refused when parsed
    };
    for (const auto& [location, expected] : cases) {
        EXPECT_EQ(ResolveLocation(base, location), expected) << location;
    }
    // A secure address keeps its scheme for scheme-relative and relative references.
    const HttpUrl secure = ParseHttpUrl("https://h/dir/a");
    EXPECT_EQ(ResolveLocation(secure, "//other/y"), "https://other/y");
    EXPECT_EQ(ResolveLocation(secure, "b?q"), "https://h/dir/b?q");
}

ResponseHead ParseInPieces(std::string_view text, std::size_t piece, std::size_t* consumed) {
    ResponseHeadParser parser;
    std::size_t used = 0;
    while (!parser.Done() && used < text.size()) {
        used += parser.Feed(text.substr(used, piece));
    }
    *consumed = used;
    EXPECT_TRUE(parser.Done());
    return parser.Head();
}

TEST(ResponseHeadParser, LeavesTheBodyBytesWhateverThePieces) {
    const std::string response =
        "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\nX-A:  spaced  \r\n"
        "Set-Cookie: a=1\r\nset-cookie: b=2\r\n\r\nhello";
    for (const std::size_t piece : {1, 2, 7, 1000}) {
        std::size_t consumed = 0;
        const ResponseHead head = ParseInPieces(response, piece, &consumed);
        EXPECT_EQ(consumed, response.size() - 5) << piece;
        EXPECT_EQ(head.status, 206);
        EXPECT_EQ(head.Find("content-length"), "5");
        EXPECT_EQ(head.Find("X-A"), "spaced");
        EXPECT_EQ(head.Joined("Set-Cookie"), "a=1, b=2");
        EXPECT_FALSE(head.Find("Missing"));
    }
    std::size_t consumed = 0;
    EXPECT_EQ(ParseInPieces("HTTP/1.0 200\nA: b\n\n", 3, &consumed).minorVersion, 0);
}

TEST(ResponseHeadParser, RejectsMalformedAndOversizedHeads) {
    const std::string longLine(ResponseHeadParser::kMaxLine + 10, 'a');
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i <= 100; ++i) {
        manyHeaders += "H" + std::to_string(i) + ": v\r\n";
    }
    std::string hugeHead = "HTTP/1.1 200 OK\r\n";
    while (hugeHead.size() < ResponseHeadParser::kMaxTotal) {
        hugeHead += "X: " + std::string(1000, 'v') + "\r\n";
    }
    const std::string cases[] = {
        "ICY 200 OK\r\n\r\n",
        "HTTP/2 200 OK\r\n\r\n",
        "HTTP/1.1 2x0 OK\r\n\r\n",
        "HTTP/1.1 099 Low\r\n\r\n",
        "HTTP/1.1 2000 OK\r\n\r\n",
        "HTTP/1.1 200 OK\r\nNo colon\r\n\r\n",
        "HTTP/1.1 200 OK\r\n: empty name\r\n\r\n",
        "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n",
        "HTTP/1.1 200 OK\r\nA: b\r\n folded\r\n\r\n",
        "HTTP/1.1 200 OK\r\nA: b\0c\r\n\r\n"s,
        "HTTP/1.1 200 OK\r\nA: b\rc\r\n\r\n",
        "HTTP/1.1 200 OK\r\nA: " + longLine + "\r\n\r\n",
        manyHeaders + "\r\n",
        hugeHead + "\r\n",
    };
    for (const auto& text : cases) {
        ResponseHeadParser parser;
        EXPECT_THROW(
            {
                for (std::size_t i = 0; i < text.size() && !parser.Done(); i += 5) {
                    parser.Feed(std::string_view(text).substr(i, 5));
                }
            },
            NetworkError)
            << text.substr(0, 60);
    }
}

std::string DecodeChunked(std::string_view text, std::size_t piece, std::size_t* consumed) {
    ChunkedDecoder decoder;
    std::string body;
    std::size_t used = 0;
    while (!decoder.Done() && used < text.size()) {
        const std::string_view input = text.substr(used, piece);
        std::size_t offset = 0;
        while (offset < input.size() && !decoder.Done()) {
            const auto step = decoder.Feed(input.substr(offset));
            body.append(step.body);
            offset += step.consumed;
        }
        used += offset;
    }
    *consumed = used;
    EXPECT_TRUE(decoder.Done());
    return body;
}

TEST(ChunkedDecoder, DecodesWithExtensionsAndTrailersInAnyPieces) {
    const std::string body =
        "5;name=value\r\nhello\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    for (const std::size_t piece : {1, 3, 8, 1000}) {
        std::size_t consumed = 0;
        EXPECT_EQ(DecodeChunked(body, piece, &consumed), "helloabcdefghijklmnopqrstuvwxyz");
        EXPECT_EQ(consumed, body.size() - 4) << "bytes after the body are left";
    }
}

TEST(ChunkedDecoder, RejectsBadSizesAndFraming) {
    for (const char* text :
         {"zz\r\n", "-5\r\nhello\r\n", "\r\n", "5\r\nhelloXX\r\n", "10000000000000000\r\n",
          "8000000000000000\r\n", "5 x\r\n", "0x5\r\nhello\r\n0\r\n\r\n"}) {
        ChunkedDecoder decoder;
        std::string_view input(text);
        EXPECT_THROW(
            {
                while (!input.empty() && !decoder.Done()) {
                    input.remove_prefix(decoder.Feed(input).consumed);
                }
            },
            NetworkError)
            << text;
    }
    ChunkedDecoder decoder;
    const std::string longExtension = "5;" + std::string(ChunkedDecoder::kMaxLine, 'e');
    EXPECT_THROW(decoder.Feed(longExtension), NetworkError);
}

}  // namespace
}  // namespace vrbolan
