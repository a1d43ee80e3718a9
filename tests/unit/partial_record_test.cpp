// The partial file's record: what it may say and what a run makes of it.
#include "transfer/partial_record.h"

#include <gtest/gtest.h>

#include "support/response_heads.h"

#include "support/record_print.h"
#include "transfer/resume_rules.h"

namespace vrbolan {
namespace {

using testing::Head;

TEST(PartialRecordFormat, ReadsBackWhatItWritesAndNothingCutShort) {
    const PartialRecord records[] = {
        {"http://h/a b.exe?x=1", 100000, "\"v1\"", {}},
        {"https://h/setup.exe", -1, std::nullopt, {}},
        {"http://h/f", 5000, "Sun, 01 Jun 2025 08:00:00 GMT", {{0, 1999}, {3000, 4999}}},
    };
    for (const PartialRecord& record : records) {
        const std::string text = FormatRecord(record);
        EXPECT_EQ(ParseRecord(text), record) << text;
        // A write cut at any byte is never read as some other record.
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            EXPECT_FALSE(ParseRecord(text.substr(0, cut))) << text.substr(0, cut);
        }
    }
}

TEST(PartialRecordFormat, RefusesWhatItDoesNotKnow) {
    const std::string good = "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\n";
    const char* refused[] = {
        "Vrbolan partial file 2\nurl http://h/f\nsize 10\nvalidator none\nend\n",  // newer format
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nend\n",                  // no validator
        "Vrbolan partial file 1\nurl \nsize 10\nvalidator none\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize -2\nvalidator none\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 1x\nvalidator none\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator W/\"weak\"\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nsize 10\nvalidator none\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\ncolour red\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nranges 5-2\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nranges 0-4 4-6\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nranges 0-10\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nranges \nend\n",
        "Vrbolan partial file 1\r\nurl http://h/f\r\nsize 10\r\nvalidator none\r\nend\r\n",
    };
    ASSERT_TRUE(ParseRecord(good + "end\n"));
    EXPECT_FALSE(ParseRecord(good + "end\nmore\n"));
    for (const char* text : refused) {
        EXPECT_FALSE(ParseRecord(text)) << text;
    }
}

TEST(PartialRecordFormat, VouchesForThePrefixItsRangesCoverFromTheStart) {
    const struct {
        std::vector<ByteRange> ranges;
        std::int64_t fileSize, held;
    } cases[] = {
        {{}, 700, 700},  // a plain prefix: all of it
        {{{0, 499}, {600, 999}}, 1000, 500},
        {{{0, 499}}, 300, 300},  // never more than the file holds
        {{{100, 499}}, 500, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((PartialRecord{"u", 1000, std::nullopt, c.ranges}.HeldPrefix(c.fileSize)),
                  c.held);
    }
}

TEST(ResumeRules, TheBytesOnDiskGoOnOnlyWhereTheyAreShownToBeTheFile) {
    using State = StoredRecord::State;
    using B = ResumeBasis;
    const ResponseHead tagged = Head(200, {{"ETag", "\"v1\""}, {"Content-Length", "5000"}});
    const ResponseHead dated = Head(200, {{"Last-Modified", "Sun, 01 Jun 2025 08:00:00 GMT"}});
    const ResponseHead plain = Head(200, {{"Content-Length", "5000"}});
    const PartialRecord byTag{"http://h/a", 5000, "\"v1\"", {}};
    const PartialRecord byDate{"http://h/a", 5000, "Sun, 01 Jun 2025 08:00:00 GMT", {}};
    const PartialRecord none{"http://h/a", 5000, std::nullopt, {}};
    const struct {
        const char* name;
        StoredRecord stored;
        std::int64_t held, remote;
        const char* url;
        const ResponseHead& sizeQuery;
        B basis;
    } cases[] = {
        {"same tag, another address",
         {State::kUsable, byTag},
         3000,
         5000,
         "http://h/b",
         tagged,
         B::kValidator},
        {"another tag",
         {State::kUsable, byTag},
         3000,
         5000,
         "http://h/a",
         Head(200, {{"ETag", "\"v2\""}}),
         B::kStartAgain},
        {"same date", {State::kUsable, byDate}, 3000, 5000, "http://h/a", dated, B::kValidator},
        {"a tag stored, only a date named",
         {State::kUsable, byTag},
         3000,
         5000,
         "http://h/a",
         dated,
         B::kByteCheck},
        {"a tag stored, none named, another address",
         {State::kUsable, byTag},
         3000,
         5000,
         "http://h/b",
         plain,
         B::kStartAgain},
        {"another size", {State::kUsable, byTag}, 3000, 6000, "http://h/a", tagged, B::kStartAgain},
        {"size unknown to the size query",
         {State::kUsable, byTag},
         3000,
         -1,
         "http://h/a",
         tagged,
         B::kValidator},
        {"no validator, same address",
         {State::kUsable, none},
         3000,
         5000,
         "http://h/a",
         tagged,
         B::kByteCheck},
        {"no validator, another address",
         {State::kUsable, none},
         3000,
         5000,
         "http://h/b",
         tagged,
         B::kStartAgain},
        {"no record", {}, 3000, 5000, "http://h/a", tagged, B::kByteCheck},
        {"no record, longer than the server's file",
         {},
         6000,
         5000,
         "http://h/a",
         tagged,
         B::kStartAgain},
        {"an unusable record",
         {State::kUnusable, {}},
         3000,
         5000,
         "http://h/a",
         tagged,
         B::kStartAgain},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideResume(c.stored, c.held, c.url, c.remote, c.sizeQuery), c.basis) << c.name;
    }
}

TEST(ResumeRules, AnAnswerIsWrittenOnlyWhereItAgreesWithWhatIsKnown) {
    using V = AnswerVerdict;
    const KnownFile tagged{100000, "\"v1\""};
    const KnownFile untagged{100000, std::nullopt};
    const auto range = [](const char* value, const char* tag = "\"v1\"") {
        return Head(206, {{"Content-Range", value}, {"ETag", tag}});
    };
    const struct {
        const char* name;
        ResponseHead head;
        std::int64_t length, from;
        KnownFile known;
        V verdict;
    } cases[] = {
        {"the rest", range("bytes 51200-99999/100000"), 48800, 51200, tagged, V::kContinue},
        {"less than asked, and saying so", range("bytes 51200-60000/100000"), 8801, 51200, tagged,
         V::kContinue},
        {"another start", range("bytes 0-99999/100000"), 100000, 51200, tagged, V::kWrongPart},
        {"a length that disagrees with its range", range("bytes 51200-99999/100000"), 10, 51200,
         tagged, V::kWrongPart},
        {"no Content-Range", Head(206, {}), 48800, 51200, tagged, V::kWrongPart},
        {"another total", range("bytes 51200-99999/200000"), 48800, 51200, tagged, V::kChanged},
        {"another tag", range("bytes 51200-99999/100000", "\"v2\""), 48800, 51200, tagged,
         V::kChanged},
        {"another total from byte 0", range("bytes 0-199999/200000"), 200000, 0, tagged,
         V::kNewVersion},
        {"a page without a validator", Head(200, {}), 300, 51200, tagged, V::kNotTheFile},
        {"a page, fresh", Head(200, {}), 300, 0, untagged, V::kNotTheFile},
        {"a body of unknown length into an empty file: checked at its end", Head(200, {}), -1, 0,
         untagged, V::kWholeFile},
        {"a body of unknown length instead of the rest", Head(200, {}), -1, 51200, tagged,
         V::kNotTheFile},
        {"the whole file, same tag", Head(200, {{"ETag", "\"v1\""}}), 100000, 51200, tagged,
         V::kWholeFile},
        {"the whole file, no tag", Head(200, {}), 100000, 51200, tagged, V::kWholeFile},
        {"a new version of the size the size query gave", Head(200, {{"ETag", "\"v2\""}}), 100000,
         51200, tagged, V::kNewVersion},
        {"a page with a validator of its own", Head(200, {{"ETag", "\"portal\""}}), 300, 51200,
         tagged, V::kNotTheFile},
        {"a new version while the size is unknown",
         Head(200, {{"ETag", "\"v2\""}}),
         300,
         51200,
         {-1, "\"v1\""},
         V::kNewVersion},
        {"any length while the size is unknown",
         Head(200, {}),
         300,
         0,
         {-1, std::nullopt},
         V::kWholeFile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckAnswer(c.head, c.length, c.from, c.known), c.verdict) << c.name;
    }
}

}  // namespace
}  // namespace vrbolan
