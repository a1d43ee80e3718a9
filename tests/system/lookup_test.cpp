// The lookups' request against the loopback server.
#include <gtest/gtest.h>

#include "lookup/lookup_service.h"
#include "support/test_server.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::Reply;
using testing::TestRequest;
using testing::TestServer;

// One handler scripts an answer for each path, and the table pairs the path with the text
// gethttpdata must return. Refused, broken and empty answers all come out as the same empty
// string.
TEST(gethttpdata, ReturnsTheBodyAsTextOrNothing) {
    TestServer server([](const TestRequest& r) {
        const std::string t = r.target;
        if (t == "/utf8")
            return Answer().Send(Reply(200, "P\xC5\x99\xC3\xADli\xC5\xA1\r\n",
                                       "Content-Type: text/plain; charset=utf-8\r\n"));
        if (t == "/bytes")
            return Answer().Send(Reply(200, "P\xC5\x99", "Content-Type: text/plain\r\n"));
        // Were the redirect followed, the result would be the text of /utf8, so an empty result
        // tells the two apart.
        if (t == "/redirect")
            return Answer().Send(Reply(302, "", "Location: /utf8\r\n"));
        if (t == "/missing")
            return Answer().Send(Reply(404, "not here"));
        if (t == "/errorpage")
            return Answer().Send(Reply(200, "<h1>Error</h1>"));
        // Ten bytes are promised and three sent before the close; the fragment "abc" must not come
        // back as text.
        if (t == "/cut")
            return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc").Close();
        // /empty has no branch of its own and ends up here.
        return Answer().Send(Reply(200, ""));
    });
    const std::pair<const char*, std::u16string> cases[] = {
        {"/utf8", u"Příliš\r\n"},      // the line break stays
        {"/bytes", u"P\u00C5\u0099"},  // undeclared: one character per byte
        {"/redirect", u""},            // the lookups follow no redirect
        {"/missing", u""},
        {"/errorpage", u"<h1>Error</h1>"},  // a success status is an answer, whatever it says
        {"/cut", u""},
        {"/empty", u""},
    };
    for (const auto& [target, text] : cases) {
        EXPECT_EQ(gethttpdata(server.Url(target)), text) << target;
    }
    // These two never reach the handler, and still give an empty string, not an exception.
    EXPECT_EQ(gethttpdata(u"http://127.0.0.1:1/"), u"");
    EXPECT_EQ(gethttpdata(u"not a url"), u"");
}

}  // namespace
}  // namespace vrbolan
