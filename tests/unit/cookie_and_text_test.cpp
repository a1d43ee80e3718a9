#include <gtest/gtest.h>

#include "platform/http/cookie_jar.h"
#include "platform/http/text_decoding.h"

namespace vrbolan {
namespace {

using namespace std::chrono_literals;
const CookieJar::Time kNow = CookieJar::Time(std::chrono::seconds(1'700'000'000));

TEST(CookieJar, KeepsHostDomainPathAndExpiry) {
    CookieJar jar;
    const HttpUrl from = ParseHttpUrl("http://dl.example.com/files/get.php");
    jar.Store(from, "host=1", kNow);
    jar.Store(from, "dom=2; Domain=.Example.com; Path=/", kNow);
    jar.Store(from, "deep=3; Path=/files/sub", kNow);
    jar.Store(from, "short=4; Max-Age=60", kNow);
    jar.Store(from, "sec=5; Secure", kNow);
    jar.Store(from, "evil=6; Domain=other.com", kNow);  // another site: refused
    jar.Store(from, "gone=7; Expires=Wed, 09 Jun 2021 10:18:14 GMT", kNow);

    const auto header = [&](const char* url, CookieJar::Time when) {
        return jar.HeaderFor(ParseHttpUrl(url), when);
    };
    EXPECT_EQ(header("http://dl.example.com/files/x", kNow), "host=1; short=4; dom=2");
    EXPECT_EQ(header("http://dl.example.com/files/sub/x", kNow), "deep=3; host=1; short=4; dom=2");
    EXPECT_EQ(header("http://www.example.com/", kNow), "dom=2");
    EXPECT_EQ(header("http://example.com/", kNow), "dom=2");
    EXPECT_EQ(header("http://badexample.com/", kNow), "");
    EXPECT_EQ(header("http://dl.example.com/filesystem", kNow), "dom=2");
    EXPECT_EQ(header("http://dl.example.com/files/x", kNow + 61s), "host=1; dom=2");

    jar.Store(from, "far=8; Max-Age=999999999999", kNow);
    jar.Store(from, "old=9; Expires=01 Jan 1700 00:00:00", kNow);
    EXPECT_EQ(header("http://dl.example.com/files/x", kNow + 24h * 365 * 50),
              "host=1; far=8; dom=2");
    jar.Store(from, "far=; Max-Age=0", kNow);
    jar.Store(from, "host=changed", kNow);
    jar.Store(from, "dom=; Domain=example.com; Path=/; Max-Age=0", kNow);  // deletion
    EXPECT_EQ(header("http://dl.example.com/files/x", kNow), "short=4; host=changed");
}

// Whoever can change a plain http answer (the first hop of a redirect to
// https, say) must not plant or replace what goes over https.
TEST(CookieJar, SecureCookiesComeFromAndGoToHttpsOnly) {
    CookieJar jar;
    const HttpUrl secure = ParseHttpUrl("https://dl.example.com/files/get.php");
    const HttpUrl plain = ParseHttpUrl("http://dl.example.com/files/get.php");
    jar.Store(secure, "session=1; Secure", kNow);
    jar.Store(plain, "session=planted", kNow);
    jar.Store(plain, "other=2; Secure", kNow);
    jar.Store(plain, "open=3", kNow);
    EXPECT_EQ(jar.HeaderFor(ParseHttpUrl("https://dl.example.com/files/x"), kNow),
              "session=1; open=3");
    EXPECT_EQ(jar.HeaderFor(ParseHttpUrl("http://dl.example.com/files/x"), kNow), "open=3");
}

TEST(CookieJar, StaysBounded) {
    CookieJar jar;
    const HttpUrl from = ParseHttpUrl("http://h/");
    for (int i = 0; i < 1000; ++i) {
        jar.Store(from, "c" + std::to_string(i) + "=v", kNow);
    }
    EXPECT_EQ(jar.Size(), CookieJar::kMaxCookies);
    jar.Store(from, "big=" + std::string(CookieJar::kMaxCookieBytes, 'x'), kNow);
    EXPECT_EQ(jar.HeaderFor(from, kNow).find("big="), std::string::npos);
}

TEST(ParseCookieDate, ReadsTheFormsServersSend) {
    const auto expected = CookieJar::Time(std::chrono::seconds(1623233894));  // 2021-06-09 10:18:14
    for (const char* text : {"Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT",
                             "Wed Jun  9 10:18:14 2021", "9 jun 2021 10:18:14"}) {
        EXPECT_EQ(ParseCookieDate(text), expected) << text;
    }
    // Beyond the clock's range: clamped instead of overflowing.
    EXPECT_EQ(ParseCookieDate("01 Jan 1601 00:00:00"), CookieJar::Time());
    EXPECT_GT(ParseCookieDate("31 Dec 9999 23:59:59"), expected);
    for (const char* text : {"", "tomorrow", "Wed, 32 Jun 2021 10:18:14 GMT", "09 Jun 2021",
                             "Wed, 09 Foo 2021 10:18:14 GMT", "09 Jun 2021 25:00:00"}) {
        EXPECT_FALSE(ParseCookieDate(text)) << text;
    }
}

TEST(DecodeResponseText, UsesContentTypeThenMetaThenLatin1) {
    const std::string utf8 = "P\xC5\x99\xC3\xADli\xC5\xA1";  // "Příliš" in UTF-8
    const std::string cp1250 = "P\xF8\xEDli\x9A";            // the same in windows-1250
    const std::string latin2 = "P\xF8\xEDli\xB9";            // and in ISO 8859-2
    struct Case {
        std::string body;
        const char* contentType;
        std::u16string text;
    };
    const Case cases[] = {
        {utf8, "text/plain; charset=UTF-8", u"Příliš"},
        {utf8, "text/plain;charset=\"utf-8\"", u"Příliš"},
        {cp1250, "text/html; charset=windows-1250", u"Příliš"},
        {latin2, "text/html; Charset=ISO-8859-2", u"Příliš"},
        {"caf\xE9", "text/plain; charset=windows-1252", u"café"},
        {"caf\xE9", "text/plain; charset=iso-8859-1", u"café"},
        {"plain", "text/plain; charset=us-ascii", u"plain"},
        {"<meta charset=\"utf-8\">" + utf8, "text/html", u"<meta charset=\"utf-8\">Příliš"},
        {"<META http-equiv=Content-Type content=\"text/html; charset=windows-1250\">" + cp1250, "",
         u"<META http-equiv=Content-Type content=\"text/html; charset=windows-1250\">Příliš"},
        {utf8, "text/plain", u"P\u00C5\u0099\u00C3\u00ADli\u00C5\u00A1"},  // undeclared: bytes
        {utf8, "text/plain; charset=x-unknown-set", u"P\u00C5\u0099\u00C3\u00ADli\u00C5\u00A1"},
        {"a\r\n", "", u"a\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeResponseText(c.body, c.contentType), c.text) << c.contentType;
    }
}

}  // namespace
}  // namespace vrbolan
