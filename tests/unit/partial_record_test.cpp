// The partial file's record: what it may say and what a run makes of it.
#include "transfer/rules/partial_record.h"

#include <gtest/gtest.h>

#include "support/response_heads.h"

#include "support/record_print.h"
#include "transfer/rules/resume_rules.h"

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

// Records of older builds are still read; one without a list of parts says
// only that the file is a plain beginning.
TEST(PartialRecordFormat, ReadsOlderRecords) {
    const auto plain =
        ParseRecord("Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nend\n");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->listed);
    EXPECT_EQ(plain->HeldRanges(7), (std::vector<ByteRange>{{0, 6}}));
    const auto listed = ParseRecord(
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nranges 0-3\nend\n");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->listed);
    EXPECT_EQ(listed->HeldRanges(7), (std::vector<ByteRange>{{0, 3}}));
}

TEST(PartialRecordFormat, RefusesWhatItDoesNotKnow) {
    const std::string good = "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\n";
    const char* refused[] = {
        "Vrbolan partial file 3\nurl http://h/f\nsize 10\nvalidator none\nranges none\nend\n",
        // This format always says what it vouches for.
        "Vrbolan partial file 2\nurl http://h/f\nsize 10\nvalidator none\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nvalidator none\nranges none\nend\n",
        "Vrbolan partial file 1\nurl http://h/f\nsize 10\nend\n",  // no validator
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
        bool listed;
        std::int64_t fileSize, held;
    } cases[] = {
        {{}, false, 700, 700},  // an older record's plain prefix: all of it
        {{}, true, 700, 0},     // nothing vouched for
        {{{0, 499}, {600, 999}}, true, 1000, 500},
        {{{0, 499}}, true, 300, 300},  // never more than the file holds
        {{{100, 499}}, true, 500, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            (PartialRecord{"u", 1000, std::nullopt, c.ranges, c.listed}.HeldPrefix(c.fileSize)),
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
    const PartialRecord olderByTag{"http://h/a", 5000, "\"v1\"", {}, false};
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
        // An older record may vouch for bytes that never reached the disk.
        {"an older record, same tag",
         {State::kUsable, olderByTag},
         3000,
         5000,
         "http://h/a",
         tagged,
         B::kByteCheck},
        {"an older record, same tag, another address",
         {State::kUsable, olderByTag},
         3000,
         5000,
         "http://h/b",
         tagged,
         B::kStartAgain},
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

}  // namespace
}  // namespace vrbolan
