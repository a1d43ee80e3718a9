// One rule for every answer of a download, to the first connection and to
// a helper alike: what is written, where the body must end, and what a
// wrong answer does.
#include <gtest/gtest.h>

#include "support/response_heads.h"
#include "transfer/rules/answer_verdict.h"

namespace vrbolan {
namespace {

using testing::Head;
using K = AnswerVerdict::Kind;

constexpr Asker kFirst = Asker::kFirst;
constexpr Asker kHelper = Asker::kHelper;

// A partial answer whose tag matches the one in `tagged` unless a case passes another. That way a
// case that varies only the range is judged on the range.
ResponseHead Part(const char* range, const char* tag = "\"v1\"") {
    return Head(206, {{"Content-Range", range}, {"ETag", tag}});
}

TEST(AnswerVerdict, EveryAnswerIsJudgedByOneRule) {
    // The size and the validator known before the answer came. A size of -1 means that it is not
    // known, and nullopt that there is no validator to compare with.
    const KnownFile tagged{100000, "\"v1\""};
    const KnownFile untagged{100000, std::nullopt};
    const KnownFile nothing{-1, std::nullopt};
    // No last byte: the request runs to the end of the file, from 51200 on.
    const AskedRange rest{51200, std::nullopt};
    const AskedRange fromStart{0, std::nullopt};
    // Both ends are inclusive, as in a Content-Range, so this asks for 79999 - 40000 + 1 = 40000
    // bytes.
    const AskedRange piece{40000, 79999};
    // The range starts where `rest` does and the total agrees with the known size, so the encoding
    // is what gets this one refused. The positions in the range would count encoded bytes, which
    // don't match offsets in the plain file.
    const ResponseHead encoded =
        Head(206, {{"Content-Range", "bytes 51200-99999/100000"}, {"Content-Encoding", "gzip"}});
    const struct {
        const char* name;
        ResponseHead head;
        // The body length the answer gives, or -1 for none. When there is a range, the two have to
        // agree: 51200-60000 goes with 60000 - 51200 + 1 = 8801 bytes, while a length of 10 for
        // 51200-99999 is refused. With -1 the range alone sets the end.
        std::int64_t length;
        // The start matters for a file that has changed. A total of 200000 in place of 100000
        // gives kChanged when the request began at 51200, but kNewVersion when it began at 0 and
        // the answer holds the file from its first byte.
        AskedRange asked;
        // For a 200 with a different tag, the known size tells a new version from some other page.
        // A body of 100000 bytes against a known 100000 is kNewVersion, and 300 bytes against
        // 100000 is refused. The same 300 bytes are kNewVersion when the size is -1, as there is
        // nothing to contradict them.
        KnownFile known;
        // The same answer can mean different things to the two askers. A 200 with the whole file
        // and the known tag lets the first connection write from the start (kFromStart), while a
        // helper, which wanted only its piece, gets kRangesIgnored.
        Asker asker;
        // The kind, then the end of the body as the offset one past its last byte, then the total
        // the answer states. 51200-60000/100000 gives 60001 and 100000. A 200 without a length
        // gives a total of -1, and its end is the known size, or -1 if that is unknown too. A row
        // that names only the kind leaves the other two at their defaults.
        AnswerVerdict verdict;
    } cases[] = {
        // The first connection.
        {"the rest",
         Part("bytes 51200-99999/100000"),
         48800,
         rest,
         tagged,
         kFirst,
         {K::kWrite, 100000, 100000}},
        {"the rest without a length: its range bounds it",
         Part("bytes 51200-99999/100000"),
         -1,
         rest,
         tagged,
         kFirst,
         {K::kWrite, 100000, 100000}},
        {"less than asked, and saying so",
         Part("bytes 51200-60000/100000"),
         8801,
         rest,
         tagged,
         kFirst,
         {K::kWrite, 60001, 100000}},
        {"another start",
         Part("bytes 0-99999/100000"),
         100000,
         rest,
         tagged,
         kFirst,
         {K::kRefused}},
        {"more than a closed range asked",
         Part("bytes 40000-89999/100000"),
         50000,
         piece,
         tagged,
         kFirst,
         {K::kRefused}},
        {"a length that disagrees with its range",
         Part("bytes 51200-99999/100000"),
         10,
         rest,
         tagged,
         kFirst,
         {K::kRefused}},
        {"no Content-Range", Head(206, {}), 48800, rest, tagged, kFirst, {K::kRefused}},
        {"encoded, though identity was asked", encoded, -1, rest, untagged, kFirst, {K::kRefused}},
        {"encoded whole file",
         Head(200, {{"Content-Encoding", "gzip"}}),
         -1,
         fromStart,
         nothing,
         kFirst,
         {K::kRefused}},
        {"another total",
         Part("bytes 51200-99999/200000"),
         48800,
         rest,
         tagged,
         kFirst,
         {K::kChanged, 100000, 200000}},
        {"another tag",
         Part("bytes 51200-99999/100000", "\"v2\""),
         48800,
         rest,
         tagged,
         kFirst,
         {K::kChanged, 100000, 100000}},
        {"another total from byte 0",
         Part("bytes 0-199999/200000"),
         200000,
         fromStart,
         tagged,
         kFirst,
         {K::kNewVersion, 200000, 200000}},
        {"a page without a validator", Head(200, {}), 300, rest, tagged, kFirst, {K::kRefused}},
        {"a page, fresh", Head(200, {}), 300, fromStart, untagged, kFirst, {K::kRefused}},
        {"unknown length into an empty file: bounded by the known size",
         Head(200, {}),
         -1,
         fromStart,
         untagged,
         kFirst,
         {K::kFromStart, 100000, -1}},
        {"unknown length of a file of unknown size",
         Head(200, {}),
         -1,
         fromStart,
         nothing,
         kFirst,
         {K::kFromStart, -1, -1}},
        {"unknown length instead of the rest",
         Head(200, {}),
         -1,
         rest,
         tagged,
         kFirst,
         {K::kRefused}},
        {"the whole file, same tag",
         Head(200, {{"ETag", "\"v1\""}}),
         100000,
         rest,
         tagged,
         kFirst,
         {K::kFromStart, 100000, 100000}},
        {"the whole file, no tag",
         Head(200, {}),
         100000,
         rest,
         tagged,
         kFirst,
         {K::kFromStart, 100000, 100000}},
        {"a new version of the size the size query gave",
         Head(200, {{"ETag", "\"v2\""}}),
         100000,
         rest,
         tagged,
         kFirst,
         {K::kNewVersion, 100000, 100000}},
        {"a page with a validator of its own",
         Head(200, {{"ETag", "\"portal\""}}),
         300,
         rest,
         tagged,
         kFirst,
         {K::kRefused}},
        {"a new version while the size is unknown",
         Head(200, {{"ETag", "\"v2\""}}),
         300,
         rest,
         {-1, "\"v1\""},
         kFirst,
         {K::kNewVersion, 300, 300}},
        {"any length while the size is unknown",
         Head(200, {}),
         300,
         fromStart,
         nothing,
         kFirst,
         {K::kFromStart, 300, 300}},
        // A helper.
        {"helper: the part asked for",
         Part("bytes 40000-79999/100000"),
         40000,
         piece,
         tagged,
         kHelper,
         {K::kWrite, 80000, 100000}},
        {"helper: its front only",
         Part("bytes 40000-44999/100000"),
         5000,
         piece,
         tagged,
         kHelper,
         {K::kWrite, 45000, 100000}},
        {"helper: no length, its range bounds it",
         Part("bytes 40000-79999/100000"),
         -1,
         piece,
         tagged,
         kHelper,
         {K::kWrite, 80000, 100000}},
        {"helper: another start",
         Part("bytes 30000-79999/100000"),
         50000,
         piece,
         tagged,
         kHelper,
         {K::kRefused}},
        {"helper: beyond its end",
         Part("bytes 40000-89999/100000"),
         50000,
         piece,
         tagged,
         kHelper,
         {K::kRefused}},
        {"helper: no version named",
         Head(206, {{"Content-Range", "bytes 40000-79999/100000"}}),
         40000,
         piece,
         tagged,
         kHelper,
         {K::kRefused}},
        {"helper: encoded",
         Head(206, {{"Content-Range", "bytes 40000-79999/100000"},
                    {"ETag", "\"v1\""},
                    {"Content-Encoding", "gzip"}}),
         40000,
         piece,
         tagged,
         kHelper,
         {K::kRefused}},
        {"helper: another total",
         Part("bytes 40000-79999/120000"),
         40000,
         piece,
         tagged,
         kHelper,
         {K::kChanged, 80000, 120000}},
        {"helper: another version",
         Part("bytes 40000-79999/100000", "\"v2\""),
         40000,
         piece,
         tagged,
         kHelper,
         {K::kChanged, 80000, 100000}},
        {"helper: 412", Head(412, {}), 0, piece, tagged, kHelper, {K::kChanged}},
        {"helper: the whole file",
         Head(200, {{"ETag", "\"v1\""}}),
         100000,
         piece,
         tagged,
         kHelper,
         {K::kRangesIgnored}},
        {"helper: a version by date",
         Head(206, {{"Content-Range", "bytes 40000-79999/100000"},
                    {"Last-Modified", "Mon, 02 Jun 2025 09:00:00 GMT"}}),
         40000,
         piece,
         {100000, "Mon, 02 Jun 2025 09:00:00 GMT"},
         kHelper,
         {K::kWrite, 80000, 100000}},
    };
    // The checks don't stop at a mismatch, so one run shows every row that fails. Each message
    // carries the row's name, since the rows share these few lines.
    for (const auto& c : cases) {
        const AnswerVerdict got = JudgeAnswer(c.head, c.length, c.asked, c.known, c.asker);
        EXPECT_EQ(got.kind, c.verdict.kind) << c.name;
        // For a refused answer the end and the total are left unchecked, so those rows name only
        // the kind. The other kinds are compared in full, including the rows for 412 and for
        // ignored ranges, where JudgeAnswer has to leave both fields at their defaults.
        if (c.verdict.kind != K::kRefused) {
            EXPECT_EQ(got.bodyEnd, c.verdict.bodyEnd) << c.name;
            // Compared apart from the end because the two can differ: with a total of 200000, the
            // range 51200-99999 still ends at 100000.
            EXPECT_EQ(got.total, c.verdict.total) << c.name;
        }
    }
}

}  // namespace
}  // namespace vrbolan
