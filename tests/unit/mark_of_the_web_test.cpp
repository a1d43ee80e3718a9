// The mark of a download from the Internet: the attachment service first,
// a Zone.Identifier stream only without it and only where the volume keeps
// named streams, and the system's reason when the service refused the file.
#include "launch/mark_of_the_web.h"

#include <gtest/gtest.h>

#include "support/test_ports.h"

namespace vrbolan {
namespace {

using Verdict = AttachmentAnswer::Verdict;

TEST(MarkOfTheWeb, TriesTheServiceFirstAndFallsBackToAStreamOnlyWhereStreamsAreKept) {
    const std::u16string path = u"C:\\Stažené\\App 1.exe";
    const std::u16string source = u"http://files.example/App 1.exe";
    const std::u16string save = u"save " + path + u" from " + source;
    const std::u16string ask = u"streams? " + path;
    const std::u16string stream = u"stream " + path +
                                  u" [ZoneTransfer]\r\nZoneId=3\r\n"
                                  u"HostUrl=http://files.example/App 1.exe\r\n";
    struct Case {
        const char* what;
        AttachmentAnswer answer;
        bool namedStreams;
        std::vector<std::u16string> asked;
        std::optional<std::u16string> refusal;
    };
    const Case cases[] = {
        {"saved by the service", {Verdict::kSaved, u""}, true, {save}, std::nullopt},
        {"refused by the service",
         {Verdict::kRefused, u"Soubor obsahuje virus"},
         true,
         {save},
         u"Soubor obsahuje virus"},
        {"no service, named streams",
         {Verdict::kNoService, u""},
         true,
         {save, ask, stream},
         std::nullopt},
        {"no service, no named streams",
         {Verdict::kNoService, u""},
         false,
         {save, ask},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TestPorts ports;
        ports.attachment = c.answer;
        ports.namedStreams = c.namedStreams;
        EXPECT_EQ(MarkOfTheWeb(ports.ports.zoneMarking, path, source), c.refusal);
        EXPECT_EQ(ports.marking, c.asked);
    }
}

}  // namespace
}  // namespace vrbolan
